// Two seed servers for one payload, as on a release day: two
// `quillfen-publish seed` processes on their own loopback addresses, each
// with its metrics endpoint, one tracker, a crowd of downloaders, and a real
// Prometheus scraping both seeders. What the operator reads from Prometheus
// must show that each seeder served the crowd.
#include "LoopbackPorts.h"
#include "PrometheusServer.h"
#include "SeedProcess.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"

#include <memory>
#include <vector>

namespace {
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
}

class TestPublishSeedMetrics : public QObject {
    Q_OBJECT
private slots:
    void twoSeedersServeTheCrowdAsPrometheusSees()
    {
        CSwarmFixture::Options options;
        options.payloadSize = 8 << 20;
        options.startSeeder = false;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));

        // Each seeder on its own address, its metrics on that address too;
        // their upload is capped so that the crowd draws on both.
        QStringList targets;
        std::vector<std::unique_ptr<CSeedProcess>> seeders;
        for (const QString& address : {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}) {
            const QString metrics = QStringLiteral("%1:%2").arg(address).arg(FreeTcpPort(QHostAddress(address)));
            auto seeder = std::make_unique<CSeedProcess>(kTool);
            QVERIFY(seeder->Start({swarm.TorrentPath(), swarm.SeedFolder(), QStringLiteral("--bind"), address,
                                   QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--upload-limit"),
                                   QString::number(2 << 20), QStringLiteral("--metrics"), metrics}));
            QVERIFY2(seeder->WaitForLine(QStringLiteral(" seeding")), qPrintable(seeder->Output()));
            targets << metrics;
            seeders.push_back(std::move(seeder));
        }
        QVERIFY2(swarm.WaitFor([&] { return swarm.TrackerSeeds() >= 2; }, 30000),
                 qPrintable(QStringLiteral("the tracker knows %1 seeds").arg(swarm.TrackerSeeds())));

        CPrometheusServer prometheus;
        QVERIFY2(prometheus.Start(targets), qPrintable(prometheus.Error()));

        std::vector<std::pair<CTorrentEngine*, QString>> crowd;
        for (const QString& address :
             {QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.6")}) {
            CTorrentEngine* peer = swarm.AddPeer(address);
            QVERIFY2(peer, qPrintable(swarm.Error()));
            const QString folder = swarm.NewFolder(address);
            QString error;
            QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
            crowd.emplace_back(peer, folder);
        }
        for (const auto& [peer, folder] : crowd) QVERIFY2(swarm.SeedsTheSameFile(peer, folder), qPrintable(swarm.Error()));

        // Prometheus scrapes every second; what it holds catches up.
        QMap<QString, double> uploaded;
        QMap<QString, double> blocks;
        QMap<QString, double> announced;
        const bool seen = swarm.WaitFor(
            [&] {
                uploaded = prometheus.Query(QStringLiteral("quillfen_seed_uploaded_bytes_total > 0"));
                blocks = prometheus.Query(QStringLiteral("quillfen_seed_blocks_served_total > 0"));
                announced = prometheus.Query(QStringLiteral("quillfen_seed_announces_total{result=\"ok\"} > 0"));
                return uploaded.size() == 2 && blocks.size() == 2 && announced.size() == 2;
            },
            30000);
        const auto instances = [](const QMap<QString, double>& values) {
            return QStringList(values.keys()).join(QLatin1Char(' '));
        };
        QVERIFY2(seen, qPrintable(QStringLiteral("Prometheus sees bytes served by [%1], blocks served by [%2] and "
                                                 "announces answered for [%3] (%4); seeders said:\n%5\n%6")
                                      .arg(instances(uploaded), instances(blocks), instances(announced),
                                           prometheus.Error(), seeders[0]->Output().right(400),
                                           seeders[1]->Output().right(400))));
        QCOMPARE(QStringList(uploaded.keys()), QStringList(targets));

        // Every downloader holds the whole payload: at least one copy of it
        // came from the two seeders together.
        const bool oneCopy = swarm.WaitFor(
            [&] {
                const QMap<QString, double> sum = prometheus.Query(QStringLiteral("sum(quillfen_seed_uploaded_bytes_total)"));
                return !sum.isEmpty() && sum.first() >= double(swarm.PayloadSize());
            },
            30000);
        QVERIFY2(oneCopy, qPrintable(prometheus.Error()));
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishSeedMetrics)
#include "tst_publish_seed_metrics.moc"
