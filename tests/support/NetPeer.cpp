/*
 * Both ends of a peer test live here: the test process starts peers and polls their output, while
 * the same executable, run as a peer, drives the engine and prints its state. The two meet only in
 * a text line of nine space-separated fields, so the code that prints it and the code that parses
 * it must change together. A test's order is private world first, then the namespaces, then the
 * peers inside them. Peer output is read only when a caller asks, and it accumulates so that each
 * query can search it whole.
 */
#include "NetPeer.h"

#include "PrivateNamespaces.h"
#include "ProcessStop.h"
#include "SessionConfig.h"
#include "TorrentEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

CNetPeer::~CNetPeer() { StopProcess(m_process); }

// True means only that 'ip' was launched. A peer that then cannot listen or add its torrent says
// so in its output.
bool CNetPeer::Start(const QString& ns, const QString& torrent, const QString& folder, int uploadLimit)
{
    m_name = ns;
    // Standard error joins the same text, which lets SanitizerReport() find what a checker writes
    // there.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), ns, OwnExecutable(),
                                           QStringLiteral("--peer"), torrent, folder, QString::number(uploadLimit)});
    return m_process.waitForStarted(5000);
}

PeerReport CNetPeer::Report()
{
    m_output += QString::fromLocal8Bit(m_process.readAll());
    const qsizetype at = m_output.lastIndexOf(QLatin1String("peer "));
    const qsizetype end = m_output.indexOf(QLatin1Char('\n'), at);
    // A last line still lacking its newline is not parsed: the previous report stands until a
    // later call has the rest.
    if (at < 0 || end < 0) return m_last;
    const QStringList fields = m_output.mid(at, end - at).split(QLatin1Char(' '));
    // The word "peer" and eight values; a line of any other length leaves m_last as it was.
    if (fields.size() == 9) {
        m_last.state = fields[1].toInt();
        m_last.done = fields[2].toLongLong();
        m_last.uploaded = fields[3].toLongLong();
        m_last.overTcp = fields[4].toLongLong();
        m_last.overUtp = fields[5].toLongLong();
        m_last.holepunched = fields[6].toLongLong();
        m_last.opensUtp = fields[7] == QLatin1String("1");
        m_last.sentOverUtp = fields[8].toLongLong();
    }
    return m_last;
}

bool CNetPeer::Seeding() { return Report().state == int(TorrentState::Seeding); }

int CNetPeer::ReportsSeen()
{
    Report();
    static const QRegularExpression report(QStringLiteral("^peer "), QRegularExpression::MultilineOption);
    // Counted afresh over the whole text, so repeated calls never count a report twice.
    return int(m_output.count(report));
}

QString CNetPeer::SanitizerReport()
{
    Report();
    for (const QLatin1String mark : {QLatin1String("Sanitizer"), QLatin1String("runtime error:")}) {
        const qsizetype at = m_output.indexOf(mark);
        // Keeps up to 200 characters before the mark for context; a mark at 50 starts the excerpt
        // at 0, not at -150.
        if (at >= 0) return m_name + QStringLiteral(":\n") + m_output.mid(std::max<qsizetype>(0, at - 200), 3000);
    }
    return QString();
}

QString CNetPeer::Printed()
{
    Report();
    return m_output;
}

// Being const, this does not read the process: it shows the end of what earlier calls collected.
QString CNetPeer::Output() const { return m_name + QStringLiteral(":\n") + m_output.right(1500); }

int RunNetPeer(const QStringList& args)
{
    QTextStream out(stdout);
    SessionConfig config = MakeSessionConfig(SessionProfile::Production, QString(), QStringList());
    // The emulated internet has private addresses, whose peers the library
    // would count as local and exempt from the seeder's upload limit.
    config.limitLocalPeers = true;
    CTorrentEngine engine(config);
    if (!engine.StartAndWait(10000)) {
        out << "cannot listen" << Qt::endl;
        return 1;
    }
    // A missing or non-numeric argument becomes 0, which sets no limit.
    const int uploadLimit = args.value(2).toInt();
    if (uploadLimit > 0) engine.SetRateLimits(uploadLimit);
    const CTorrentEngine::AddOutcome added = engine.AddPayloadTorrent(args.value(0), args.value(1));
    if (!added) {
        out << "cannot add the torrent: " << added.Reason().libraryText << Qt::endl;
        return 1;
    }
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const PayloadStatus status = engine.GetStatus();
        const PeerLinkTally links = engine.GetPeerLinks();
        // Qt::endl also flushes; without that, lines would sit in the stream's buffer and Report()
        // would see them late.
        out << "peer " << int(status.state) << ' ' << status.totalDone << ' ' << status.totalUploaded << ' '
            << links.tcpOutgoing.received + links.tcpIncoming.received << ' '
            << links.utpOutgoing.received + links.utpIncoming.received << ' ' << links.holepunched.received << ' '
            << (engine.OpensUtp() ? 1 : 0) << ' ' << links.utpOutgoing.sent + links.utpIncoming.sent << Qt::endl;
    });
    report.start(500);
    return QCoreApplication::exec();
}

CNatWorld::~CNatWorld() { StopProcess(m_world); }

bool CNatWorld::Start(const QString& workDir, const QString& torrent, int seconds, const QString& delays, QString* why)
{
    const QString source = qEnvironmentVariable("QUILLFEN_SOURCE_DIR");
    const QString build = qEnvironmentVariable("QUILLFEN_BUILD_DIR");
    if (source.isEmpty() || build.isEmpty()) {
        *why = QStringLiteral("run it through ctest (QUILLFEN_SOURCE_DIR, QUILLFEN_BUILD_DIR)");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!delays.isEmpty()) environment.insert(QStringLiteral("NAT_WORLD_DELAY"), delays);
    m_world.setProcessEnvironment(environment);
    m_world.setProcessChannelMode(QProcess::MergedChannels);
    m_world.start(QStringLiteral("bash"), {source + QStringLiteral("/tests/support/nat-world.sh"), workDir,
                                           build + QStringLiteral("/tools/quillfen-publish"), torrent,
                                           QString::number(seconds)});
    QString output;
    const QDeadlineTimer ready(90000);
    // Output is gathered across reads because "ready" and its newline may arrive in separate
    // pieces; a script that ends early stops the wait.
    while (!ready.hasExpired() && !output.contains(QLatin1String("ready\n")) && m_world.state() != QProcess::NotRunning) {
        m_world.waitForReadyRead(200);
        output += QString::fromLocal8Bit(m_world.readAll());
    }
    if (output.contains(QLatin1String("ready\n"))) return true;
    *why = QStringLiteral("the players' networks did not come up within 90 s:\n") + output;
    return false;
}

bool WaitForPeers(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is asked before the deadline, so it gets one check even with a timeout of 0,
    // and a last one after the final wait.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(100);
    }
    return true;
}

bool EnterNetPeerWorld(QString* why)
{
    // The order matters: the mount on /run/netns comes after the private mounts, so that it stays
    // out of the machine's own.
    return EnterPrivateNetwork(why) && EnterPrivateMounts(why) && QDir().mkpath(QStringLiteral("/run/netns")) &&
           MountSmallDisk(QStringLiteral("/run/netns"), 1 << 20, why);
}
