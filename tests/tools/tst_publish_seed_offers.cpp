// The seed server shows each peer a few pieces at a time: players that can
// trade get the whole payload while the seeder sends about one copy of it;
// a player alone, and a client that does not understand the withdrawal of
// pieces (aria2c), still get all of it.
#include "LoopbackPorts.h"
#include "ProcessStop.h"
#include "SeedProcess.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
const QString kSeederAddress = QStringLiteral("127.0.0.2");
constexpr qint64 kPayloadSize = 2 << 20;  // 32 pieces of 64 KiB
constexpr int kSeederLimit = 512 << 10;   // bytes per second: the players are faster among themselves

// What the seeder has uploaded, from its last status line.
qint64 Uploaded(CSeedProcess& seeder)
{
    const QRegularExpression bytes(QStringLiteral(R"(\((\d+) bytes\))"));
    qint64 last = -1;
    for (auto match = bytes.globalMatch(seeder.Output()); match.hasNext();) last = match.next().captured(1).toLongLong();
    return last;
}
}  // namespace

class TestPublishSeedOffers : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        CSwarmFixture::Options options;
        options.payloadSize = kPayloadSize;
        options.startSeeder = false;  // the seed server below is the seeder
        m_swarm = std::make_unique<CSwarmFixture>(options);
        QVERIFY2(m_swarm->Start(), qPrintable(m_swarm->Error()));
        m_seeder = std::make_unique<CSeedProcess>(kTool);
        QVERIFY(m_seeder->Start({m_swarm->TorrentPath(), m_swarm->SeedFolder(), QStringLiteral("--bind"), kSeederAddress,
                                 QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--upload-limit"),
                                 QString::number(kSeederLimit)}));
        QVERIFY2(m_seeder->WaitForLine(QStringLiteral(" seeding")), qPrintable(m_seeder->Output()));
        // Known to the tracker before the players ask it.
        QVERIFY2(m_swarm->WaitFor([&] { return m_swarm->TrackerSeeds() >= 1; }, 20000), qPrintable(m_seeder->Output()));
    }
    void cleanup()
    {
        m_seeder.reset();
        m_swarm.reset();
    }

    // Three players start together. Each is shown pieces the others are
    // not, so what the seeder sends once they trade among themselves: every
    // piece leaves it at least once, and hardly any twice.
    void playersThatTradeGetThePayloadFromAboutOneCopy()
    {
        std::vector<std::pair<CTorrentEngine*, QString>> players;
        for (int i = 0; i < 3; ++i) {
            CTorrentEngine* player = m_swarm->AddPeer(QStringLiteral("127.0.0.%1").arg(3 + i));
            QVERIFY2(player, qPrintable(m_swarm->Error()));
            const QString folder = m_swarm->NewFolder(QStringLiteral("player%1").arg(i));
            QString error;
            QVERIFY2(AddTorrentTo(player, m_swarm->TorrentPath(), folder, nullptr, &error), qPrintable(error));
            players.emplace_back(player, folder);
        }
        for (const auto& [player, folder] : players) QVERIFY2(m_swarm->SeedsTheSameFile(player, folder), qPrintable(m_swarm->Error()));
        m_swarm->WaitFor([] { return false; }, 1500);  // the seeder's next status line
        const qint64 sent = Uploaded(*m_seeder);
        QVERIFY2(sent >= kPayloadSize, qPrintable(m_seeder->Output()));
        QVERIFY2(sent <= kPayloadSize * 5 / 4,
                 qPrintable(QStringLiteral("the seeder sent %1 payloads").arg(double(sent) / double(kPayloadSize))));
    }

    // Nobody to trade with: the player is shown piece after piece until it
    // holds all of them, and the seeder sends exactly one copy.
    void aPlayerAloneGetsTheWholePayload()
    {
        CTorrentEngine* player = m_swarm->AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(player, qPrintable(m_swarm->Error()));
        const QString folder = m_swarm->NewFolder(QStringLiteral("alone"));
        QString error;
        QVERIFY2(AddTorrentTo(player, m_swarm->TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm->SeedsTheSameFile(player, folder), qPrintable(m_swarm->Error() + m_seeder->Output()));
        m_swarm->WaitFor([] { return false; }, 1500);
        QCOMPARE(Uploaded(*m_seeder), kPayloadSize);
    }

    // aria2c does not understand "lt_donthave": it sees the whole payload,
    // as from any seeder, and downloads it.
    void aClientWithoutTheExtensionSeesTheWholePayload()
    {
        const QString aria2c = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        QVERIFY2(!aria2c.isEmpty(), "aria2c is not installed (scripts/install-deps.sh installs it)");
        const QString address = QStringLiteral("127.0.0.3");
        const int port = FreeTcpPort(QHostAddress(address));
        QVERIFY(port > 0);
        const QString folder = m_swarm->NewFolder(QStringLiteral("aria2"));
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(aria2c, {QStringLiteral("--dir=") + folder, QStringLiteral("--interface=") + address,
                              QStringLiteral("--listen-port=%1").arg(port), QStringLiteral("--enable-dht=false"),
                              QStringLiteral("--enable-dht6=false"), QStringLiteral("--bt-enable-lpd=false"),
                              QStringLiteral("--enable-peer-exchange=false"), QStringLiteral("--seed-time=0"),
                              QStringLiteral("--file-allocation=none"), QStringLiteral("--summary-interval=0"),
                              QStringLiteral("--console-log-level=warn"), m_swarm->TorrentPath()});
        QVERIFY2(client.waitForStarted(5000), qPrintable(client.errorString()));
        const bool ended = m_swarm->WaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000);
        const QString said = QString::fromLocal8Bit(client.readAll());
        if (!ended) StopProcess(client);
        QVERIFY2(ended && client.exitCode() == 0, qPrintable(said + m_seeder->Output()));
        QVERIFY(CSwarmFixture::SameContents(folder + QLatin1Char('/') + m_swarm->PayloadName(), m_swarm->SeedPayloadPath()));
    }

private:
    std::unique_ptr<CSwarmFixture> m_swarm;
    std::unique_ptr<CSeedProcess> m_seeder;
};

QUILLFEN_TEST_GUILESS_MAIN(TestPublishSeedOffers)
#include "tst_publish_seed_offers.moc"
