// The listening port of the program's session: the first free one of
// 9881-9889 on every IPv4 interface, or one of the system's choice when
// another program holds them all. Runs in a network namespace of its own,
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
// contacts on loopback only, no port mapping or local discovery.
std::unique_ptr<CTorrentEngine> ProgramEngine()
{
    return std::make_unique<CTorrentEngine>(MakeSessionConfig(SessionProfile::Sample, Identity::DhtNode(), Identity::DhtRouters()));
}

std::unique_ptr<QTcpServer> TakePort(int port)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::AnyIPv4, quint16(port))) return nullptr;
    return server;
}

// Holds every port of the program's range, TCP and UDP on every address, as
// another program would.
class RangeHolder {
public:
    RangeHolder()
    {
        for (int port = kFirstListenPort; port <= kFirstListenPort + kFurtherListenPorts; ++port) {
            if (auto tcp = TakePort(port)) m_tcp.push_back(std::move(tcp));
            auto udp = std::make_unique<QUdpSocket>();
            if (udp->bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::DontShareAddress))
                m_udp.push_back(std::move(udp));
        }
    }
    bool HoldsAll() const
    {
        return m_tcp.size() == size_t(kFurtherListenPorts + 1) && m_udp.size() == size_t(kFurtherListenPorts + 1);
    }

private:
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
    // session listens on a port of the system's choice all the same.
    void reportsFailureWhenTheWholeRangeIsTaken()
    {
        const RangeHolder taken;
        QVERIFY(taken.HoldsAll());
        auto engine = ProgramEngine();
        const bool started = engine->StartAndWait();
        QVERIFY(!started);
        QVERIFY2(engine->ListenPort() > 0, "no listening socket at all");
        QVERIFY(engine->ListenPort() < 9881 || engine->ListenPort() > 9889);
    }

    // With the range taken the payload is still found and fetched: the
    // session announces to the tracker through its fallback socket.
    void downloadsWhenTheWholeRangeIsTaken()
    {
        const RangeHolder taken;
        QVERIFY(taken.HoldsAll());
        CSwarmFixture swarm;
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        auto engine = ProgramEngine();
        QVERIFY(!engine->StartAndWait());
        QString error;
        const QString folder = swarm.NewFolder(QStringLiteral("download"));
        QVERIFY2(AddTorrentTo(engine.get(), swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(swarm.WaitFor([&] { return engine->GetStatus().state == TorrentState::Seeding; }, 120000),
                 qPrintable(StatusSummary(engine.get())));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(swarm.PayloadName()), swarm.SeedPayloadPath()));
    }

    // Start() returns before the outcome is known; the outcome arrives once,
    // by signal, through the event loop.
    void startReturnsAtOnceAndReportsBySignal()
    {
        auto engine = ProgramEngine();
        QSignalSpy outcome(engine.get(), &CTorrentEngine::listenFinished);
        engine->Start();
        QVERIFY(outcome.isEmpty());
        QVERIFY(outcome.wait(5000));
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
