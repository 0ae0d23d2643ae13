// The engine against a swarm that misbehaves: a peer that sends corrupt data
// next to an honest seeder, and a tracker and seeder that go away in the
// middle of the download and come back. Each case ends with the payload
// complete and byte-identical. Runs in a network namespace of its own, so
// that the fixed ports below are nobody else's.
#include "PrivateNamespaces.h"
#include "ProcessStop.h"
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {
bool g_isolated = false;
QString g_why;

// A copy of 'source' at 'target' with one byte flipped in the middle of each
// of the pieces 'corrupt'.
bool WriteCorruptCopy(const QString& source, const QString& target, int pieceLength, const QList<int>& corrupt)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    for (int piece : corrupt) {
        const qint64 at = qint64(piece) * pieceLength + pieceLength / 2;
        if (at >= bytes.size()) return false;
        bytes[at] = char(bytes[at] ^ 0x5a);
    }
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// aria2c seeding whatever is in 'folder' without checking it first.
class CUncheckedSeeder {
public:
    bool Start(const QString& torrent, const QString& folder, const QString& address, int port, QString* error)
    {
        const QString aria2c = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        if (aria2c.isEmpty()) {
            *error = QStringLiteral("aria2c is not installed (scripts/install-deps.sh installs it)");
            return false;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(aria2c, {QStringLiteral("--dir=") + folder, QStringLiteral("--interface=") + address,
                                 QStringLiteral("--listen-port=%1").arg(port), QStringLiteral("--enable-dht=false"),
                                 QStringLiteral("--enable-dht6=false"), QStringLiteral("--bt-enable-lpd=false"),
                                 QStringLiteral("--enable-peer-exchange=false"), QStringLiteral("--seed-ratio=0.0"),
                                 QStringLiteral("--check-integrity=false"), QStringLiteral("--bt-seed-unverified=true"),
                                 QStringLiteral("--file-allocation=none"), QStringLiteral("--summary-interval=0"),
                                 QStringLiteral("--console-log-level=warn"), torrent});
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("cannot start aria2c: %1").arg(m_process.errorString());
            return false;
        }
        return true;
    }
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }
    ~CUncheckedSeeder() { StopProcess(m_process); }

private:
    QProcess m_process;
};
}  // namespace

class TestEngineFaults : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no network namespace of its own: %1").arg(g_why)));
    }

    // A peer whose copy has flipped bytes in four pieces seeds next to an
    // honest seeder that sends slowly, so that most pieces, corrupt ones
    // included, come from the liar. Every corrupt piece fails its check and
    // is fetched again, the liar is banned, the honest seeder is not.
    void lyingPeerIsBannedAndCorruptPiecesAreFetchedAgain()
    {
        CSwarmFixture swarm;  // 4 MiB in 64 pieces of 64 KiB, honest seeder on 127.0.0.2
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        const int pieceLength = 64 << 10;
        const QString liarFolder = swarm.NewFolder(QStringLiteral("liar"));
        QVERIFY(WriteCorruptCopy(swarm.SeedPayloadPath(), QDir(liarFolder).filePath(swarm.PayloadName()), pieceLength,
                                 {3, 21, 40, 63}));

        const QString liarAddress = QStringLiteral("127.0.0.4");
        CUncheckedSeeder liar;
        QString error;
        QVERIFY2(liar.Start(swarm.TorrentPath(), liarFolder, liarAddress, 6881, &error), qPrintable(error));
        QVERIFY2(swarm.WaitFor([&] { return swarm.TrackerSeeds() >= 2; }, 30000), qPrintable(liar.Output()));

        swarm.Seeder()->SetRateLimits(64 << 10);
        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        const QString folder = swarm.NewFolder(QStringLiteral("download"));
        QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));

        QVERIFY2(swarm.WaitFor([&] { return peer->GetStatus().bannedPeers.contains(liarAddress); }),
                 qPrintable(StatusSummary(peer) + QLatin1Char('\n') + liar.Output()));
        swarm.Seeder()->SetRateLimits(0);
        QVERIFY2(swarm.SeedsTheSameFile(peer, folder), qPrintable(swarm.Error()));
        const PayloadStatus status = peer->GetStatus();
        QVERIFY2(status.failedBytes >= pieceLength, qPrintable(QString::number(status.failedBytes)));
        QCOMPARE(status.failedBytes % pieceLength, 0);  // whole pieces, each refetched
        QCOMPARE(status.bannedPeers, QStringList{liarAddress});
        qInfo("%lld bytes in %lld corrupt pieces fetched again; banned: %s", status.failedBytes,
              status.failedBytes / pieceLength, qPrintable(status.bannedPeers.join(QLatin1Char(' '))));
        swarm.RemovePeer(peer);
    }

    // At a third of the download the tracker and the only seeder end; the
    // download stands still. Both come back (the tracker has forgotten
    // every peer, the seeder listens where it did): the download goes on
    // and completes.
    void trackerAndSeederGoneAndBackDownloadResumes()
    {
        CSwarmFixture::Options options;
        options.startSeeder = false;
        options.trackerPort = 7000;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));

        const SessionConfig seederConfig = MakeLoopbackConfig(QStringLiteral("127.0.0.2"), 7100);
        const auto startSeeder = [&]() -> CTorrentEngine* {
            CTorrentEngine* seeder = swarm.AddPeer(seederConfig);
            QString error;
            if (!seeder || !AddTorrentTo(seeder, swarm.TorrentPath(), swarm.SeedFolder(), nullptr, &error)) return nullptr;
            return seeder;
        };
        CTorrentEngine* seeder = startSeeder();
        QVERIFY2(seeder, qPrintable(swarm.Error()));
        QVERIFY(swarm.WaitFor([&] { return swarm.TrackerSeeds() >= 1; }, 30000));

        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        peer->SetRateLimits(512 << 10);
        const QString folder = swarm.NewFolder(QStringLiteral("download"));
        QString error;
        QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(swarm.WaitFor([&] { return DownloadedAtLeast(peer, 0.3f); }), qPrintable(StatusSummary(peer)));

        swarm.StopTracker();
        swarm.RemovePeer(seeder);
        QVERIFY(swarm.WaitFor([&] { return peer->GetStatus().numPeers == 0; }, 10000));
        const qint64 doneWhileAway = peer->GetStatus().totalDone;
        swarm.WaitFor([] { return false; }, 3000);
        PayloadStatus away = peer->GetStatus();
        QCOMPARE(away.totalDone, doneWhileAway);
        QCOMPARE(away.state, TorrentState::Downloading);
        QVERIFY(!away.stoppedOn);

        QVERIFY2(swarm.RestartTracker(), qPrintable(swarm.Error()));
        seeder = startSeeder();
        QVERIFY2(seeder, qPrintable(swarm.Error()));
        QElapsedTimer back;
        back.start();
        QVERIFY2(swarm.WaitFor([&] { return peer->GetStatus().totalDone > doneWhileAway; }, 180000),
                 qPrintable(StatusSummary(peer)));
        qInfo("the download went on %lld ms after the tracker and the seeder came back", back.elapsed());
        peer->SetRateLimits(0);
        QVERIFY2(swarm.SeedsTheSameFile(peer, folder), qPrintable(swarm.Error()));
    }
};

QUILLFEN_TEST_MAIN_AFTER(QCoreApplication, TestEngineFaults, g_isolated = EnterPrivateNetwork(&g_why))
#include "tst_engine_faults.moc"
