// The listening port of the program's session: the first free one of
// 9881-9889 on every IPv4 interface. Runs in a network namespace of its own,
// so that these fixed ports are not shared with tests running alongside.
#include "Identity.h"
#include "PrivateNamespaces.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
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

    void reportsFailureWhenTheWholeRangeIsTaken()
    {
        std::vector<std::unique_ptr<QTcpServer>> taken;
        for (int port = 9881; port <= 9889; ++port) {
            taken.push_back(TakePort(port));
            QVERIFY(taken.back());
        }
        auto engine = ProgramEngine();
        const bool started = engine->StartAndWait();
        QVERIFY(!started);
        // Not even on a port of the system's choice outside the range.
        QCOMPARE(engine->ListenPort(), 0);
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
