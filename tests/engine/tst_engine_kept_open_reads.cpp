// A seeder whose blocks are read through files kept open (the seed server's
// disk reads): a downloader ends with the seeder's bytes, the short last
// piece included, and a payload cut short under the seeder sends what it
// can read and nothing in place of what it cannot.
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Not a multiple of the piece length or of the 16 KiB block: the last piece
// and its last block are short.
constexpr qint64 kOddPayloadSize = (3 << 20) + 12345;
constexpr int kPieceLength = 64 << 10;

CSwarmFixture::Options OddPayloadWithoutSeeder()
{
    CSwarmFixture::Options options;
    options.payloadSize = kOddPayloadSize;
    options.pieceLength = kPieceLength;
    options.startSeeder = false;
    return options;
}
}  // namespace

class TestEngineKeptOpenReads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_swarm.Start(), qPrintable(m_swarm.Error())); }

    void downloaderGetsTheSeedersBytes()
    {
        CSeedEngine* seeder = StartSeeder(QStringLiteral("127.0.0.2"), m_swarm.SeedFolder());
        QVERIFY(seeder);
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        const QString folder = m_swarm.NewFolder(QStringLiteral("download"));
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), folder, &name, &error), qPrintable(error));
        QVERIFY2(m_swarm.SeedsTheSameFile(peer, folder), qPrintable(m_swarm.Error()));
        QCOMPARE(seeder->GetStatus().totalUploaded >= m_swarm.PayloadSize(), true);
        m_swarm.RemovePeer(peer);
        m_swarm.RemoveSeeder(seeder);
    }

    // The file is cut to half once the seeder has checked it: the blocks
    // past the cut cannot be read (the seeder logs a file_read error).
    void payloadCutShortStopsTheSeederOnAReadError()
    {
        const QString seedFolder = m_swarm.NewFolder(QStringLiteral("cut-seed"));
        QVERIFY(QFile::copy(m_swarm.SeedPayloadPath(), QDir(seedFolder).filePath(m_swarm.PayloadName())));
        CSeedEngine* seeder = StartSeeder(QStringLiteral("127.0.0.4"), seedFolder);
        QVERIFY(seeder);
        QVERIFY(QFile::resize(QDir(seedFolder).filePath(m_swarm.PayloadName()), m_swarm.PayloadSize() / 2));
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.5"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), m_swarm.NewFolder(QStringLiteral("cut-download")), &name,
                              &error),
                 qPrintable(error));
        // The blocks before the cut arrive; none past it ever does, and
        // nothing that arrives fails its hash (no filler sent for the missing part).
        const qint64 readable = m_swarm.PayloadSize() / 2 / kPieceLength * kPieceLength;
        QVERIFY2(m_swarm.WaitFor([&] { return peer->GetStatus().totalDone >= readable; }), qPrintable(StatusSummary(peer)));
        m_swarm.WaitFor([] { return false; }, 3000);
        const PayloadStatus status = peer->GetStatus();
        QVERIFY2(status.totalDone <= readable + kPieceLength, qPrintable(StatusSummary(peer)));
        QCOMPARE(status.failedBytes, 0);
        QVERIFY(status.state != TorrentState::Seeding);
        m_swarm.RemovePeer(peer);
        m_swarm.RemoveSeeder(seeder);
    }

private:
    // A seeding engine with the loopback settings and kept-open reads on
    // 'address', seeding 'folder' once its check has found the payload whole.
    CSeedEngine* StartSeeder(const QString& address, const QString& folder)
    {
        SeedingConfig seeding;
        seeding.keepFilesOpenForReads = true;
        CSeedEngine* seeder = m_swarm.AddSeeder(CSwarmFixture::PeerConfig(address), seeding);
        if (!seeder) {
            qWarning("%s", qPrintable(m_swarm.Error()));
            return nullptr;
        }
        QString name;
        QString error;
        if (!AddTorrentTo(seeder, m_swarm.TorrentPath(), folder, &name, &error) ||
            !m_swarm.WaitFor([&] { return seeder->GetStatus().state == TorrentState::Seeding; })) {
            qWarning("the seeder did not seed: %s %s", qPrintable(error), qPrintable(StatusSummary(seeder)));
            return nullptr;
        }
        return seeder;
    }

    CSwarmFixture m_swarm{OddPayloadWithoutSeeder()};
};

QUILLFEN_TEST_GUILESS_MAIN(TestEngineKeptOpenReads)
#include "tst_engine_kept_open_reads.moc"
