// The production session finds its peers through the DHT alone: a small DHT
// of a few nodes (the publisher's node and three routers), a seeder that
// announces only to the DHT (its torrent's tracker is down), and the engine
// under test with the production settings, each in a network namespace of
// its own on private addresses (10.77.0.0/24) joined by veth pairs to a
// bridge, with a default route over its veth. Needs root for the namespaces
// and links (iproute2, util-linux); skips otherwise.
//
// Every member of the DHT is this executable started again in "--member"
// mode inside a new network namespace ('unshare -n'); the test then gives
// the namespace its link, address and route from outside ('nsenter').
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
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {
bool g_isolated = false;
QString g_why;

const QString kBridge = QStringLiteral("qfbr");
const QString kOwnAddress = QStringLiteral("10.77.0.2");
// The publisher's node and the three routers, on the ports the production
// build gives them.
const QString kNode = QStringLiteral("10.77.0.10:9810");
const QStringList kRouters = {QStringLiteral("10.77.0.11:6881"), QStringLiteral("10.77.0.12:6881"),
                              QStringLiteral("10.77.0.13:554")};
const QString kSeederAddress = QStringLiteral("10.77.0.20");
// Nobody answers here: the payload's tracker is down.
const QString kDeadTracker = QStringLiteral("http://10.77.0.250:9800/announce");

// The production session with the DHT contacts above. Nothing is relaxed:
// the library's limits on nodes of one network (dht_restrict_routing_ips,
// dht_restrict_search_ips) hold, and this DHT of six nodes on one /24 works
// with them.
SessionConfig DhtConfig(const QString& listen)
{
    SessionConfig config = MakeSessionConfig(SessionProfile::Production, kNode, kRouters);
    if (!listen.isEmpty()) {
        config.listenInterfaces = listen;
        config.maxRetryPortBind = 0;
    }
    return config;
}

bool Run(const QString& program, const QStringList& args, QString* why)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (why) {
            *why = QStringLiteral("%1 %2: %3").arg(program, args.join(QLatin1Char(' ')),
                                                   QString::fromLocal8Bit(process.readAll()).trimmed());
        }
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
    return true;
}

bool Ip(const QStringList& args, QString* why) { return Run(QStringLiteral("ip"), args, why); }

// Inside the network namespace of process 'pid'.
// The network namespace process 'pid' is in ("self" for this one).
QByteArray NetworkNamespaceOf(const QByteArray& pid)
{
    char target[64] = {};
    const ssize_t length = ::readlink(("/proc/" + pid + "/ns/net").constData(), target, sizeof target - 1);
    return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

// Waits until process 'pid' is in another network namespace than this one.
bool WaitForOwnNetworkNamespace(qint64 pid)
{
    const QByteArray ours = NetworkNamespaceOf("self");
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QByteArray theirs = NetworkNamespaceOf(QByteArray::number(pid));
        if (!theirs.isEmpty() && theirs != ours) return true;
        QThread::msleep(5);
    }
    return false;
}

bool IpIn(qint64 pid, const QStringList& args, QString* why)
{
    return Run(QStringLiteral("nsenter"), QStringList{QStringLiteral("-t"), QString::number(pid), QStringLiteral("-n"),
                                                     QStringLiteral("ip")} + args,
               why);
}

// One member of the DHT: this executable in its own network namespace.
class CDhtMember {
public:
    ~CDhtMember() { StopProcess(m_process); }

    // Starts the member and gives its namespace the link 'link' to the
    // bridge, 'address'/24 and a default route over that link.
    bool Start(const QString& link, const QString& address, const QString& listen, const QStringList& seed, QString* why)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-n"), QStringLiteral("--"),
                                                               OwnExecutable(),
                                                               QStringLiteral("--member"), address, listen} +
                                                       seed);
        if (!m_process.waitForStarted(5000)) {
            *why = QStringLiteral("cannot start a member: %1").arg(m_process.errorString());
            return false;
        }
        const qint64 pid = m_process.processId();
        // The process exists before 'unshare' has made its namespace: a link
        // moved to it earlier would stay in ours.
        if (!WaitForOwnNetworkNamespace(pid)) {
            *why = QStringLiteral("the member %1 did not get a network namespace of its own").arg(address);
            return false;
        }
        const QString outside = link + QStringLiteral("-br");
        return Ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), link, QStringLiteral("type"),
                   QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), outside},
                  why) &&
               Ip({QStringLiteral("link"), QStringLiteral("set"), outside, QStringLiteral("master"), kBridge,
                   QStringLiteral("up")},
                  why) &&
               Ip({QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("netns"), QString::number(pid)},
                  why) &&
               IpIn(pid, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
                    why) &&
               IpIn(pid, {QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                          QStringLiteral("dev"), link},
                    why) &&
               IpIn(pid, {QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}, why) &&
               IpIn(pid, {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                          QStringLiteral("dev"), link},
                    why);
    }
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }
    bool Running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Whether this network namespace has an IPv4 default route (a line of
// /proc/net/route whose destination is 0.0.0.0).
bool HasDefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = routes.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() > 1 && fields[1] == "00000000") return true;
    }
    return false;
}

// The member's side: waits until its address is there, then runs a session
// with the DHT on (seeding the torrent when given one) until it is ended.
int RunMember(const QStringList& args)
{
    QTextStream out(stdout);
    const QString address = args.value(0);
    const QString listen = args.value(1);
    // The default route is the last thing the test sets up.
    const QDeadlineTimer deadline(60000);
    while (!QNetworkInterface::allAddresses().contains(QHostAddress(address)) || !HasDefaultRoute()) {
        if (deadline.hasExpired()) {
            out << "member " << address << ": no address " << address << " with a default route after 60 s"
                << Qt::endl;
            return 1;
        }
        QTest::qWait(50);
    }
    // The members join the DHT and nothing else: no local discovery (which
    // would hand the seeder to the engine under test without the DHT) and
    // no port mapping.
    SessionConfig config = DhtConfig(listen);
    config.enableLsd = false;
    config.enableUpnp = false;
    config.enableNatPmp = false;
    CTorrentEngine engine(config);
    if (!engine.StartAndWait(10000)) {
        out << "member " << address << ": cannot listen on " << listen << Qt::endl;
        return 1;
    }
    out << "member " << address << " listening on " << engine.ListenPort() << Qt::endl;
    if (args.size() >= 4) {
        const CTorrentEngine::AddOutcome added = engine.AddPayloadTorrent(args.at(2), args.at(3));
        if (!added) {
            out << "member " << address << ": cannot add the torrent: " << added.Reason().libraryText << Qt::endl;
            return 1;
        }
        QObject::connect(&engine, &CTorrentEngine::statusUpdated, [&](const PayloadStatus& status) {
            out << "seeder: state " << int(status.state) << ", peers " << status.numPeers << ", uploaded "
                << status.totalUploaded << Qt::endl;
        });
    }
    return QCoreApplication::exec();
}
}  // namespace

class TestEngineDht : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no network namespace of its own: %1").arg(g_why)));
        for (const char* tool : {"ip", "nsenter", "unshare"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool)));
        }
        // Our own end: a veth pair whose other end is on the bridge, with
        // the default route over it.
        QString why;
        if (!Ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), kBridge, QStringLiteral("type"),
                 QStringLiteral("bridge")},
                &why))
            QSKIP(qPrintable(QStringLiteral("cannot make a bridge (needs root): %1").arg(why)));
        QVERIFY2(Ip({QStringLiteral("link"), QStringLiteral("set"), kBridge, QStringLiteral("up")}, &why), qPrintable(why));
        QVERIFY2(Ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), QStringLiteral("qfself"),
                     QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                     QStringLiteral("qfself-br")},
                    &why),
                 qPrintable(why));
        QVERIFY2(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("qfself-br"), QStringLiteral("master"),
                     kBridge, QStringLiteral("up")},
                    &why),
                 qPrintable(why));
        QVERIFY2(Ip({QStringLiteral("addr"), QStringLiteral("add"), kOwnAddress + QStringLiteral("/24"),
                     QStringLiteral("dev"), QStringLiteral("qfself")},
                    &why),
                 qPrintable(why));
        QVERIFY2(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("qfself"), QStringLiteral("up")}, &why),
                 qPrintable(why));
        QVERIFY2(Ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("dev"),
                     QStringLiteral("qfself")},
                    &why),
                 qPrintable(why));

        // The payload and its torrent, whose only tracker is down.
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("seed"));
        m_payload = dir.filePath(QStringLiteral("seed/payload.bin"));
        const auto written = WriteSamplePayload(m_payload, 4 << 20);
        QVERIFY2(written, qPrintable(FailureText(written)));
        TorrentMakeOptions make;
        make.trackers = {kDeadTracker};
        make.pieceLength = 64 << 10;
        const auto made = MakeTorrent(m_payload, make);
        QVERIFY2(made, qPrintable(FailureText(made)));
        const QByteArray torrentData = made.Value();
        m_torrent = dir.filePath(QStringLiteral("payload.torrent"));
        QSaveFile file(m_torrent);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(torrentData) == torrentData.size() && file.commit());

        // The DHT: the publisher's node, three routers, and the seeder.
        const auto addMember = [&](const QString& address, const QString& listen, const QStringList& seed) {
            m_members.push_back(std::make_unique<CDhtMember>());
            const QString link = QStringLiteral("qfm%1").arg(m_members.size());
            return m_members.back()->Start(link, address, listen, seed, &why);
        };
        QVERIFY2(addMember(kNode.section(QLatin1Char(':'), 0, 0), QStringLiteral("0.0.0.0:9810"), {}), qPrintable(why));
        for (const QString& router : kRouters) {
            QVERIFY2(addMember(router.section(QLatin1Char(':'), 0, 0),
                               QStringLiteral("0.0.0.0:") + router.section(QLatin1Char(':'), 1), {}),
                     qPrintable(why));
        }
        QVERIFY2(addMember(kSeederAddress, QStringLiteral("0.0.0.0:9881"), {m_torrent, dir.filePath(QStringLiteral("seed"))}),
                 qPrintable(why));
        QString seen;
        const QDeadlineTimer seeding(60000);
        while (!seeding.hasExpired() && !seen.contains(QLatin1String("seeder: state 5"))) {
            seen = MemberOutput();
            QTest::qWait(200);
        }
        QVERIFY2(seen.contains(QLatin1String("seeder: state 5")), qPrintable(seen));
        m_membersUp = true;
    }

    void productionSessionFindsTheSeederThroughTheDht_data()
    {
        QTest::addColumn<QString>("dhtNode");
        QTest::newRow("publisher's node and routers") << kNode;
        // Nobody answers at the node's address: the routers alone lead to the seeder.
        QTest::newRow("routers alone, the node down") << QStringLiteral("10.77.0.99:9810");
    }

    // The seeder announces to the DHT only; the engine under test, with
    // the production session and the tracker down, finds it there and
    // downloads the exact payload.
    void productionSessionFindsTheSeederThroughTheDht()
    {
        QFETCH(QString, dhtNode);
        QVERIFY2(m_membersUp, "the DHT's members did not come up");
        SessionConfig config = DhtConfig(QString());
        config.dhtNode = dhtNode;
        CTorrentEngine engine(config);
        engine.Start();
        const QString folder = QDir(m_dir.path()).filePath(QString::fromLatin1(QTest::currentDataTag()));
        QDir().mkpath(folder);
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY2(AddTorrentTo(&engine, m_torrent, folder, nullptr, &error), qPrintable(error));
        QDeadlineTimer done(kDownloadTimeoutMs);
        qint64 firstPeerMs = -1;
        while (!done.hasExpired() && engine.GetStatus().state != TorrentState::Seeding) {
            if (firstPeerMs < 0 && engine.GetStatus().numPeers > 0) firstPeerMs = timer.elapsed();
            QTest::qWait(100);
        }
        QVERIFY2(engine.GetStatus().state == TorrentState::Seeding,
                 qPrintable(StatusSummary(&engine) + QLatin1Char('\n') + MemberOutput().right(3000)));
        QVERIFY(!engine.GetStatus().stoppedOn);
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(QStringLiteral("payload.bin")), m_payload));
        qInfo("first peer after %.2f s, payload complete after %.2f s, through the DHT alone", firstPeerMs / 1000.0,
              timer.elapsed() / 1000.0);
    }

private:
    // What the members printed so far.
    QString MemberOutput()
    {
        for (const auto& member : m_members) m_output += member->Output();
        return m_output;
    }

    static constexpr int kDownloadTimeoutMs = 120000;
    QTemporaryDir m_dir;
    QString m_payload;
    QString m_torrent;
    std::vector<std::unique_ptr<CDhtMember>> m_members;
    QString m_output;
    bool m_membersUp = false;
};

int main(int argc, char** argv)
{
    UseUtf8FileNames();
    if (argc >= 2 && qstrcmp(argv[1], "--member") == 0) {
        QCoreApplication app(argc, argv);
        return RunMember(app.arguments().mid(2));
    }
    g_isolated = EnterPrivateNetwork(&g_why);
    QCoreApplication app(argc, argv);
    TestEngineDht test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engine_dht.moc"
