// The listening port of the program's session: the first free one of
// 9881-9889 on every IPv4 interface (and every IPv6 one in production), or
// one of the system's choice when another program holds them all on either
// family. Runs in a network namespace of its own,
// so that these fixed ports are not shared with tests running alongside.
#include "Identity.h"
#include "PrivateNamespaces.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {
bool g_isolated = false;
QString g_why;

// The sample build's session: the program's ports and interfaces, DHT
// contacts on loopback only, no port mapping or local discovery. The
// production build's listens on IPv6 as well (its port mapping and local
// discovery stay inside the test's namespace).
std::unique_ptr<CTorrentEngine> ProgramEngine(SessionProfile profile = SessionProfile::Sample)
{
    return std::make_unique<CTorrentEngine>(MakeSessionConfig(profile, Identity::DhtNode(), Identity::DhtRouters()));
}

std::unique_ptr<QTcpServer> TakePort(int port, const QHostAddress& any = QHostAddress::AnyIPv4)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(any, quint16(port))) return nullptr;
    return server;
}

enum Families { Ipv4 = 1, Ipv6 = 2, Both = Ipv4 | Ipv6 };

// Holds every port of the program's range, TCP and UDP on every address of
// 'families', as another program would.
class RangeHolder {
public:
    explicit RangeHolder(int families = Ipv4)
    {
        for (const QHostAddress& any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
            const bool wanted = any == QHostAddress(QHostAddress::AnyIPv4) ? (families & Ipv4) : (families & Ipv6);
            if (!wanted) continue;
            m_wanted += kFurtherListenPorts + 1;
            for (int port = kFirstListenPort; port <= kFirstListenPort + kFurtherListenPorts; ++port) {
                if (auto tcp = TakePort(port, any)) m_tcp.push_back(std::move(tcp));
                auto udp = std::make_unique<QUdpSocket>();
                if (udp->bind(any, quint16(port), QUdpSocket::DontShareAddress)) m_udp.push_back(std::move(udp));
            }
        }
    }
    bool HoldsAll() const { return m_tcp.size() == size_t(m_wanted) && m_udp.size() == size_t(m_wanted); }

private:
    int m_wanted = 0;
    std::vector<std::unique_ptr<QTcpServer>> m_tcp;
    std::vector<std::unique_ptr<QUdpSocket>> m_udp;
};
}  // namespace

class TestEnginePorts : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no network namespace of its own: %1").arg(g_why)));
    }

    void listensOnTheFirstPortWhenFree()
    {
        auto engine = ProgramEngine();
        QVERIFY(engine->StartAndWait());
        QCOMPARE(engine->ListenPort(), 9881);
    }

    void takesTheNextPortWhenTheFirstIsTaken()
    {
        auto taken = TakePort(9881);
        QVERIFY(taken);
        auto engine = ProgramEngine();
        QVERIFY(engine->StartAndWait());
        QCOMPARE(engine->ListenPort(), 9882);
    }

    // Another program holds the whole range: the outcome says so, and the
    // session listens on a port of the system's choice all the same. In
    // production the range must be had on both families: taken on either
    // one is the same failure.
    void reportsFailureWhenTheWholeRangeIsTaken_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("taken");
        QTest::newRow("sample, IPv4") << int(SessionProfile::Sample) << int(Ipv4);
        QTest::newRow("production, IPv4") << int(SessionProfile::Production) << int(Ipv4);
        QTest::newRow("production, IPv6") << int(SessionProfile::Production) << int(Ipv6);
        QTest::newRow("production, both") << int(SessionProfile::Production) << int(Both);
    }
    void reportsFailureWhenTheWholeRangeIsTaken()
    {
        QFETCH(int, profile);
        QFETCH(int, taken);
        const RangeHolder holder(taken);
        QVERIFY(holder.HoldsAll());
        auto engine = ProgramEngine(SessionProfile(profile));
        const bool started = engine->StartAndWait();
        QVERIFY(!started);
        QVERIFY2(engine->ListenPort() > 0, "no listening socket at all");
        if (taken & Ipv4) QVERIFY(engine->ListenPort() < 9881 || engine->ListenPort() > 9889);
    }

    // With the range taken the payload is still found and fetched: the
    // session announces to the tracker through its fallback socket (in
    // production with the range taken on both families).
    void downloadsWhenTheWholeRangeIsTaken_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("taken");
        QTest::newRow("sample, IPv4 taken") << int(SessionProfile::Sample) << int(Ipv4);
        QTest::newRow("production, both taken") << int(SessionProfile::Production) << int(Both);
    }
    void downloadsWhenTheWholeRangeIsTaken()
    {
        QFETCH(int, profile);
        QFETCH(int, taken);
        const RangeHolder holder(taken);
        QVERIFY(holder.HoldsAll());
        CSwarmFixture swarm;
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        auto engine = ProgramEngine(SessionProfile(profile));
        QVERIFY(!engine->StartAndWait());
        QString error;
        const QString folder = swarm.NewFolder(QStringLiteral("download"));
        QVERIFY2(AddTorrentTo(engine.get(), swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(swarm.WaitFor([&] { return engine->GetStatus().state == TorrentState::Seeding; }, 120000),
                 qPrintable(StatusSummary(engine.get())));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(swarm.PayloadName()), swarm.SeedPayloadPath()));
    }

    // Production listens on both families from the first port of the range.
    void productionListensOnBothFamilies()
    {
        auto engine = ProgramEngine(SessionProfile::Production);
        QVERIFY(engine->StartAndWait());
        QCOMPARE(engine->ListenPort(), 9881);
        QVERIFY2(!TakePort(9881, QHostAddress::AnyIPv4), "nothing listens on IPv4 port 9881");
        QVERIFY2(!TakePort(9881, QHostAddress::AnyIPv6), "nothing listens on IPv6 port 9881");
    }

    // Start() returns before the outcome is known; the outcome arrives once,
    // by signal, through the event loop.
    void startReturnsAtOnceAndReportsBySignal()
    {
        auto engine = ProgramEngine();
        QSignalSpy outcome(engine.get(), &CTorrentEngine::listenFinished);
        engine->Start();
        QVERIFY(outcome.isEmpty());
        QVERIFY(outcome.wait(30000));
        QCOMPARE(outcome.first().first().toBool(), true);
        QCOMPARE(engine->ListenPort(), 9881);
        QTest::qWait(200);
        QCOMPARE(outcome.size(), 1);
    }

    void aSessionThatIsNotStartedDoesNotListen()
    {
        auto engine = ProgramEngine();
        QCOMPARE(engine->ListenPort(), 0);
        // Neither the program's first port nor the library's default one.
        for (int port : {9881, 6881}) QVERIFY(TakePort(port));
    }
};

QUILLFEN_TEST_MAIN_AFTER(QCoreApplication, TestEnginePorts, g_isolated = EnterPrivateNetwork(&g_why))
#include "tst_engine_ports.moc"
