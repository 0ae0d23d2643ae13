// A seeder whose folder lacks part of the payload refuses to start (exit
// status 4, the folder and its count of pieces named) without fetching a
// byte, although a real seeder of the payload is in the swarm; with
// --fill-from-swarm it fetches the rest from that seeder and then seeds,
// its metrics telling a whole payload and its upload limit.
#include "HttpFetch.h"
#include "LoopbackPorts.h"
#include "SeedProcess.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "SeedEngine.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QRegularExpression>

namespace {
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
const QString kAddress = QStringLiteral("127.0.0.3");  // the fixture's seeder is on 127.0.0.2
}  // namespace

class TestPublishSeedRefusal : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_swarm = std::make_unique<CSwarmFixture>();  // 4 MiB in 64 pieces, seeded on 127.0.0.2
        QVERIFY2(m_swarm->Start(), qPrintable(m_swarm->Error()));
        // The first half of the payload, as a copy cut short leaves it.
        m_folder = m_swarm->NewFolder(QStringLiteral("half"));
        m_halfPayload = m_folder + QLatin1Char('/') + m_swarm->PayloadName();
        QFile whole(m_swarm->SeedPayloadPath());
        QVERIFY(whole.open(QIODevice::ReadOnly));
        m_half = whole.read(m_swarm->PayloadSize() / 2);
        QFile half(m_halfPayload);
        QVERIFY(half.open(QIODevice::WriteOnly));
        QCOMPARE(half.write(m_half), qint64(m_half.size()));
    }
    void cleanup() { m_swarm.reset(); }

    void incompleteFolderIsRefusedWithoutFetching() {
        CSeedProcess seeder(kTool);
        QVERIFY(seeder.Start({m_swarm->TorrentPath(), m_folder, QStringLiteral("--bind"), kAddress,
                              QStringLiteral("--port"), QStringLiteral("0")}));
        QVERIFY2(m_swarm->WaitFor([&] { return seeder.Process().state() == QProcess::NotRunning; }, 30000),
                 qPrintable(seeder.Output()));
        const QString said = seeder.Output();
        QCOMPARE(seeder.Process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(seeder.Process().exitCode() == 4, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("%1 holds 32 of 64 pieces").arg(m_folder)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("--fill-from-swarm")), qPrintable(said));

        // Nothing came from the seeder, and the folder is as it was.
        QCOMPARE(m_swarm->Seeder()->GetStatus().totalUploaded, qint64(0));
        QFile half(m_halfPayload);
        QVERIFY(half.open(QIODevice::ReadOnly));
        QVERIFY(half.readAll() == m_half);
    }

    // What the refusal rests on, in the engine that stays alive after its
    // check: the incomplete payload never joins the swarm, so the seeder of
    // the payload never hears of it.
    void engineKeepsAnIncompletePayloadOutOfTheSwarm() {
        CSeedEngine* engine = m_swarm->AddSeeder(CSwarmFixture::PeerConfig(QStringLiteral("127.0.0.4")));
        QVERIFY2(engine, qPrintable(m_swarm->Error()));
        engine->SetJoinOnlyWhenComplete(true);
        QSignalSpy checked(engine, &CSeedEngine::checkedAtStart);
        QString error;
        QVERIFY2(AddTorrentTo(engine, m_swarm->TorrentPath(), m_folder, nullptr, &error), qPrintable(error));
        QVERIFY(m_swarm->WaitFor([&] { return !checked.isEmpty(); }, 30000));
        QCOMPARE(checked.first().at(0).toInt(), 32);
        QCOMPARE(checked.first().at(1).toInt(), 64);

        // Long enough for an announce and a connection to the seeder.
        const CSeedEngine* seeder = m_swarm->Seeder();
        QVERIFY2(!m_swarm->WaitFor([&] { return seeder->GetStatus().numPeers > 0; }, 4000),
                 "the seeder was reached by the incomplete payload's engine");
        QCOMPARE(seeder->GetStatus().totalUploaded, qint64(0));
        QVERIFY(!engine->HasTorrent());
    }

    void fillFromSwarmFetchesTheRestThenSeeds() {
        const int metricsPort = FreeTcpPort(QHostAddress(kAddress));
        CSeedProcess seeder(kTool);
        QVERIFY(seeder.Start({m_swarm->TorrentPath(), m_folder, QStringLiteral("--bind"), kAddress,
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fill-from-swarm"),
                              QStringLiteral("--upload-limit"), QStringLiteral("5000000"), QStringLiteral("--metrics"),
                              QStringLiteral("%1:%2").arg(kAddress).arg(metricsPort)}));
        // The fixture's seeder answers only while the event loop turns.
        const QRegularExpression seeding(QStringLiteral(" seeding$"), QRegularExpression::MultilineOption);
        QVERIFY2(m_swarm->WaitFor([&] { return seeding.match(seeder.Output()).hasMatch(); }, 60000),
                 qPrintable(seeder.Output()));
        QVERIFY(seeder.Output().contains(QStringLiteral("checked at start: 32 of 64 pieces present")));
        QVERIFY(CSwarmFixture::SameContents(m_swarm->SeedPayloadPath(), m_halfPayload));

        const QByteArray metrics =
            HttpFetch(QUrl(QStringLiteral("http://%1:%2/metrics").arg(kAddress).arg(metricsPort))).body;
        QVERIFY2(metrics.contains("\nquillfen_seed_payload_complete_ratio 1\n"), metrics.constData());
        QVERIFY2(metrics.contains("\nquillfen_seed_upload_limit_bytes_per_second 5000000\n"), metrics.constData());
    }

    // A torrent with version-2 hashes only is checked by the library rather
    // than by the engine's own check: it is held back until that check is
    // over, refused when incomplete, seeded when whole. The fixture torrent
    // describes 200000 bytes of the pattern below; its tracker's port is
    // closed.
    void torrentCheckedByTheLibraryIsRefusedTheSameWay_data() {
        QTest::addColumn<bool>("whole");
        QTest::newRow("empty folder") << false;
        QTest::newRow("whole payload") << true;
    }
    void torrentCheckedByTheLibraryIsRefusedTheSameWay() {
        QFETCH(bool, whole);
        const QString folder = m_swarm->NewFolder(whole ? QStringLiteral("v2-whole") : QStringLiteral("v2-empty"));
        if (whole) {
            QByteArray payload(200000, '\0');
            for (int i = 0; i < payload.size(); ++i) payload[i] = char((i * 7 + i / 251) & 0xff);
            QFile file(folder + QStringLiteral("/v2-payload.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(payload), qint64(payload.size()));
        }
        CSeedProcess seeder(kTool);
        QVERIFY(seeder.Start({QStringLiteral(QUILLFEN_V2_TORRENT), folder, QStringLiteral("--bind"), kAddress,
                              QStringLiteral("--port"), QStringLiteral("0")}));
        if (whole) {
            QVERIFY2(seeder.WaitForLine(QStringLiteral(" seeding")), qPrintable(seeder.Output()));
            QVERIFY(seeder.Output().contains(QStringLiteral("checked at start: 4 of 4 pieces present")));
            return;
        }
        QVERIFY2(seeder.Process().waitForFinished(30000), qPrintable(seeder.Output()));
        QVERIFY2(seeder.Process().exitCode() == 4, qPrintable(seeder.Output()));
        QVERIFY2(seeder.Output().contains(QStringLiteral("%1 holds 0 of 4 pieces").arg(folder)),
                 qPrintable(seeder.Output()));
        QVERIFY(QDir(folder).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
    }

private:
    std::unique_ptr<CSwarmFixture> m_swarm;
    QString m_folder;
    QString m_halfPayload;
    QByteArray m_half;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishSeedRefusal)
#include "tst_publish_seed_refusal.moc"
