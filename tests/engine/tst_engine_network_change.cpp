// A player whose network changes under it, with the production session: its
// address is removed in the middle of a download, its link held down a
// moment, and a new address given to it. It must listen and announce on the
// new address, reconnect to the seeder it knew, and complete; the time from
// the new address to the first new bytes is printed. Once for IPv4, once for
// IPv6, and once for a link that drops and returns with its address.
//
// The network: the test's own namespace (the seeder, bound to one address,
// and npm's bittorrent-tracker on both families) and one namespace for the
// player, joined by a veth pair. The player is this executable started again
// in "--peer" mode inside its namespace ('ip netns exec'), printing its
// state five times a second. Needs root for the namespaces, iproute2, node
// and that package; skips otherwise.
#include "DualStackTracker.h"
#include "FailureText.h"
#include "PrivateNamespaces.h"
#include "ProcessStop.h"
#include "SamplePayload.h"
#include "SessionConfig.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"
#include "Utf8FileNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
bool g_isolated = false;
QString g_why;

constexpr qint64 kPayloadSize = 2 << 20;
// The seeder's upload: 4 s for the payload, long enough to change the
// player's network in the middle of it.
constexpr int kSeederUploadLimit = 512 << 10;
// The address goes once this much has arrived.
constexpr qint64 kDoneBeforeChange = 512 << 10;
constexpr int kLinkDownMs = 2000;
// A guard against a player that never comes back, not a target: without
// following the change the library waits minutes (a stale connection, then
// the failed peer's back-off).
constexpr int kResumeGuardMs = 30000;
constexpr int kTrackerPort = 9800;
const QString kPlayerNamespace = QStringLiteral("qc-player");

bool WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// Runs 'args' (an "ip" command line); the output goes into 'why' on failure.
bool Ip(const QStringList& args, QString* why)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), args);
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *why = QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')),
                                           QString::fromLocal8Bit(process.readAll()) + process.errorString());
    return false;
}

// The same inside the player's namespace.
bool PlayerIp(const QString& command, QString* why)
{
    return Ip(QStringList{QStringLiteral("-n"), kPlayerNamespace} + command.split(QLatin1Char(' ')), why);
}

// Whether the player's link carries packets (a veth's carrier comes a
// moment after it is set up).
bool PlayerLinkUp()
{
    QProcess process;
    process.start(QStringLiteral("ip"), {QStringLiteral("-n"), kPlayerNamespace, QStringLiteral("-o"),
                                         QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("eth0")});
    return process.waitForFinished(10000) && process.readAll().contains(" state UP ");
}

// Asks 'done' every 50 ms, processing events, until it holds or 'timeoutMs' passed.
bool Wait(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(50);
    }
    return true;
}

// The player: this executable in "--peer" mode in the player's namespace,
// printing "peer STATE DONE".
class CPlayer {
public:
    ~CPlayer() { StopProcess(m_process); }
    bool Start(const QString& torrent, const QString& folder)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), kPlayerNamespace,
                                               OwnExecutable(), QStringLiteral("--peer"), torrent, folder});
        return m_process.waitForStarted(5000);
    }
    // The bytes it has, as last printed.
    qint64 Done()
    {
        Read();
        return m_done;
    }
    bool Seeding()
    {
        Read();
        return m_state == int(TorrentState::Seeding);
    }
    QString Output() const { return QStringLiteral("player:\n") + m_output.right(3000); }
    // What a sanitizer said in the player (the checking builds run it too,
    // and only its own output tells), empty when nothing.
    QString SanitizerReport()
    {
        Read();
        for (const char* mark : {"ERROR: AddressSanitizer", "WARNING: ThreadSanitizer", "runtime error:"}) {
            const qsizetype at = m_output.indexOf(QLatin1String(mark));
            if (at >= 0) return m_output.mid(at, 4000);
        }
        return {};
    }

private:
    void Read()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        const qsizetype at = m_output.lastIndexOf(QLatin1String("peer "));
        const qsizetype end = m_output.indexOf(QLatin1Char('\n'), at);
        if (at < 0 || end < 0) return;
        const QStringList fields = m_output.mid(at, end - at).split(QLatin1Char(' '));
        if (fields.size() != 3) return;
        m_state = fields[1].toInt();
        m_done = fields[2].toLongLong();
    }
    QProcess m_process;
    QString m_output;
    int m_state = -1;
    qint64 m_done = 0;
};

// The player's side: the production session (no DHT contacts: nothing
// outside the namespaces to reach) with the torrent added; reports until it
// is ended. The engine's own log goes to the output too.
int RunPlayer(const QStringList& args)
{
    QTextStream out(stdout);
    CTorrentEngine engine(MakeSessionConfig(SessionProfile::Production, QString(), QStringList()));
    if (!engine.StartAndWait(10000)) {
        out << "cannot listen" << Qt::endl;
        return 1;
    }
    engine.SetStatusInterval(200);
    const CTorrentEngine::AddOutcome added = engine.AddPayloadTorrent(args.value(0), args.value(1));
    if (!added) {
        out << "cannot add the torrent: " << added.Reason().libraryText << Qt::endl;
        return 1;
    }
    QObject::connect(&engine, &CTorrentEngine::statusUpdated, [&](const PayloadStatus& status) {
        out << "peer " << int(status.state) << ' ' << status.totalDone << Qt::endl;
    });
    return QCoreApplication::exec();
}
}  // namespace

class TestEngineNetworkChange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no namespaces of its own: %1").arg(g_why)));
        if (const QString why = DualStackTrackerUnavailable(); !why.isEmpty()) QSKIP(qPrintable(why));
        const QString source = qEnvironmentVariable("QUILLFEN_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "run it through ctest (QUILLFEN_SOURCE_DIR)");
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());

        QString why;
        QVERIFY2(Ip({QStringLiteral("netns"), QStringLiteral("add"), kPlayerNamespace}, &why), qPrintable(why));
        const QString setUp[] = {
            QStringLiteral("link add qc0 type veth peer name eth0 netns ") + kPlayerNamespace,
            QStringLiteral("addr add 10.67.0.1/24 dev qc0"),
            QStringLiteral("addr add fd00:67::1/64 dev qc0 nodad"),
            QStringLiteral("link set qc0 up"),
        };
        for (const QString& command : setUp)
            QVERIFY2(Ip(command.split(QLatin1Char(' ')), &why), qPrintable(why));
        QVERIFY2(PlayerIp(QStringLiteral("link set lo up"), &why), qPrintable(why));

        dir.mkpath(QStringLiteral("seed"));
        m_payload = dir.filePath(QStringLiteral("seed/payload.bin"));
        const auto written = WriteSamplePayload(m_payload, kPayloadSize);
        QVERIFY2(written, qPrintable(FailureText(written)));
        // One torrent a family, each naming the tracker at its address of that family.
        for (const QString& tracker : {QStringLiteral("10.67.0.1"), QStringLiteral("[fd00:67::1]")}) {
            TorrentMakeOptions make;
            make.pieceLength = 64 << 10;
            make.trackers = {QStringLiteral("http://%1:%2/announce").arg(tracker).arg(kTrackerPort)};
            const auto torrent = MakeTorrent(m_payload, make);
            QVERIFY2(torrent, qPrintable(FailureText(torrent)));
            const QString file = dir.filePath(tracker.startsWith(QLatin1Char('[')) ? QStringLiteral("ipv6.torrent")
                                                                                    : QStringLiteral("ipv4.torrent"));
            QVERIFY(WriteFile(file, torrent.Value()));
        }

        m_tracker.setProcessChannelMode(QProcess::MergedChannels);
        m_tracker.start(QStringLiteral("node"), {source + QStringLiteral("/tests/support/dual-stack-tracker.mjs"),
                                                 QString::number(kTrackerPort)});
        QVERIFY2(Wait([&] { return TrackerLog().contains(QLatin1String("ready\n")) ||
                                   m_tracker.state() == QProcess::NotRunning; },
                      20000) &&
                     TrackerLog().contains(QLatin1String("ready\n")),
                 qPrintable(TrackerLog()));
    }

    void cleanupTestCase()
    {
        StopProcess(m_tracker);
        QString why;
        if (g_isolated) Ip({QStringLiteral("netns"), QStringLiteral("delete"), kPlayerNamespace}, &why);
    }

    void aRenumberedPlayerCompletes_data()
    {
        QTest::addColumn<QString>("torrentName");
        QTest::addColumn<QString>("seeder");
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        // The new IPv6 address is checked for duplicates on the link first, as
        // any address a router hands out: it can be used a second later.
        QTest::addColumn<bool>("duplicateCheck");
        QTest::newRow("ipv4") << "ipv4.torrent" << "10.67.0.1" << "10.67.0.2/24" << "10.67.0.3/24" << false;
        QTest::newRow("ipv6") << "ipv6.torrent" << "fd00:67::1" << "fd00:67::2/64" << "fd00:67::3/64" << true;
        // The same address back: the connection from it is dead all the same
        // (the seeder gave up on it or will), and the seeder was tried and
        // failed while the link was down.
        QTest::newRow("ipv4 link dropped") << "ipv4.torrent" << "10.67.0.1" << "10.67.0.4/24" << "10.67.0.4/24" << false;
    }

    // The player's address is taken away in the middle of the download, its
    // link held down, and a new address of the same network given to it:
    // the connection from the old address is dead, the seeder is reached
    // only from the new one. (The player has no other address of the
    // family, so nothing carries the download meanwhile.) Each row has a
    // player address of its own: the seeder may remember the last row's.
    void aRenumberedPlayerCompletes()
    {
        QFETCH(QString, torrentName);
        QFETCH(QString, seeder);
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(bool, duplicateCheck);
        const QDir dir(m_dir.path());
        const QString torrent = dir.filePath(torrentName);
        QString why;
        QVERIFY2(PlayerIp(QStringLiteral("addr flush dev eth0"), &why), qPrintable(why));
        QVERIFY2(PlayerIp(QStringLiteral("addr add %1 dev eth0 nodad").arg(oldAddress), &why), qPrintable(why));
        QVERIFY2(PlayerIp(QStringLiteral("link set eth0 up"), &why), qPrintable(why));
        QVERIFY2(Wait(PlayerLinkUp, 10000), "the player's link did not come up");

        CTorrentEngine seed(MakeLoopbackConfig(seeder));
        QVERIFY(seed.StartAndWait());
        seed.SetRateLimits(kSeederUploadLimit);
        const auto added = seed.AddPayloadTorrent(torrent, dir.filePath(QStringLiteral("seed")));
        QVERIFY2(added, qPrintable(added ? QString() : added.Reason().libraryText));
        QVERIFY2(Wait([&] { return seed.GetStatus().state == TorrentState::Seeding &&
                                   TrackerLog().contains(QStringLiteral("announce %1 ").arg(seeder)); },
                      30000),
                 qPrintable(StatusSummary(&seed) + QLatin1Char('\n') + TrackerLog()));

        const QString folder = dir.filePath(QStringLiteral("download-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        CPlayer player;
        QVERIFY(player.Start(torrent, folder));
        QVERIFY2(Wait([&] { return player.Done() >= kDoneBeforeChange; }, 30000), qPrintable(player.Output()));
        QVERIFY2(!player.Seeding(), "the download was over before the network changed");

        QVERIFY2(PlayerIp(QStringLiteral("addr del %1 dev eth0").arg(oldAddress), &why), qPrintable(why));
        QVERIFY2(PlayerIp(QStringLiteral("link set eth0 down"), &why), qPrintable(why));
        QTest::qWait(kLinkDownMs);
        QVERIFY2(PlayerIp(QStringLiteral("link set eth0 up"), &why), qPrintable(why));
        QVERIFY2(PlayerIp(QStringLiteral("addr add %1 dev eth0%2").arg(newAddress, duplicateCheck ? "" : " nodad"), &why),
                 qPrintable(why));
        QElapsedTimer sinceNewAddress;
        sinceNewAddress.start();
        const qint64 doneAtChange = player.Done();

        QVERIFY2(Wait([&] { return player.Done() > doneAtChange; }, kResumeGuardMs),
                 qPrintable(QStringLiteral("no byte in %1 s after the new address\n").arg(kResumeGuardMs / 1000) +
                            player.Output() + TrackerLog().right(1000)));
        qInfo("%s: resumed %.1f s after the new address", QTest::currentDataTag(),
              double(sinceNewAddress.elapsed()) / 1000);
        QVERIFY2(Wait([&] { return player.Seeding(); }, 40000), qPrintable(player.Output()));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(QStringLiteral("payload.bin")), m_payload));
        // It announced from the new address.
        const QString newHost = newAddress.section(QLatin1Char('/'), 0, 0);
        QVERIFY2(TrackerLog().contains(QStringLiteral("announce %1 ").arg(newHost)), qPrintable(TrackerLog()));
        const QString report = player.SanitizerReport();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

private:
    QString TrackerLog()
    {
        m_trackerLog += QString::fromLocal8Bit(m_tracker.readAll());
        return m_trackerLog;
    }

    QTemporaryDir m_dir;
    QString m_payload;
    QProcess m_tracker;
    QString m_trackerLog;
};

int main(int argc, char** argv)
{
    UseUtf8FileNames();
    if (argc >= 2 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return RunPlayer(app.arguments().mid(2));
    }
    // The namespace's name goes into a tmpfs of this process's own mounts.
    g_isolated = EnterPrivateNetwork(&g_why) && EnterPrivateMounts(&g_why) &&
                 QDir().mkpath(QStringLiteral("/run/netns")) &&
                 MountSmallDisk(QStringLiteral("/run/netns"), 1 << 20, &g_why);
    QCoreApplication app(argc, argv);
    TestEngineNetworkChange test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engine_network_change.moc"
