// What the engine reports to a seed server's metrics, seen from the seeder of
// a loopback swarm while one peer downloads slowly: the peer by its
// transport, the share of the payload it holds as copies in the swarm, and
// the bytes and blocks sent to it.
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"

namespace {
// Slow enough that the download lasts well beyond the checks below.
constexpr int kSlowRate = 128 * 1024;
}

class TestEngineSeedMetrics : public QObject {
    Q_OBJECT
private slots:
    void seederSeesItsPeerAndWhatItServed()
    {
        CSwarmFixture swarm;
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        CSeedEngine* seeder = swarm.Seeder();
        seeder->CountSeedMetrics();

        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), swarm.NewFolder(QStringLiteral("download")), nullptr, &error),
                 qPrintable(error));

        // A quarter of the payload is far from the end at this rate: the peer
        // is still connected, holding part of every copy.
        QVERIFY2(swarm.WaitFor([&] { return DownloadedAtLeast(peer, 0.25f); }, 60000), qPrintable(StatusSummary(peer)));
        SeedMetrics seen;
        const bool measured = swarm.WaitFor(
            [&] {
                seen = seeder->GetSeedMetrics();
                return seen.tcpPeers == 1 && seen.distributedCopies > 0 && seen.blocksServed > 0;
            },
            20000);
        QVERIFY2(measured, qPrintable(QStringLiteral("tcp %1 utp %2 copies %3 blocks %4 bytes %5; peer: %6")
                                          .arg(seen.tcpPeers)
                                          .arg(seen.utpPeers)
                                          .arg(seen.distributedCopies)
                                          .arg(seen.blocksServed)
                                          .arg(seen.uploadedBytes)
                                          .arg(StatusSummary(peer))));
        QCOMPARE(seen.utpPeers, 0);  // the loopback settings speak TCP only
        QCOMPARE(seen.holePunchedPeers, 0);
        QVERIFY2(seen.distributedCopies < 1, qPrintable(QString::number(seen.distributedCopies)));
        // The peer's quarter came from the seeder alone.
        QVERIFY(seen.uploadedBytes >= swarm.PayloadSize() / 4);
        QCOMPARE(seen.bannedPeers, 0);
        QCOMPARE(seen.webSeeds, 0);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestEngineSeedMetrics)
#include "tst_engine_seed_metrics.moc"
