// The engine in a real swarm on loopback: opentracker, a seeding engine on
// 127.0.0.2 and the engine under test on its own address, downloading the
// sample payload to the end, after a restart, and while it is moved.
#include "Identity.h"
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TestMain.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// A rate that makes the download last a few seconds, so that its middle can
// be observed; the loopback settings put local peers under the limits.
constexpr int kSlowRate = 1024 * 1024;
constexpr int kPieceLength = 64 << 10;  // the sample torrent's pieces

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}  // namespace

class TestEngineSwarm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_swarm.Start(), qPrintable(m_swarm.Error())); }

    // From an empty folder to seeding: the file equals the seeded one, the
    // payload's name comes back, and the snapshots of the engine's once-a-second
    // signal pass only through states that have a text of their own.
    void downloadsToSeeding()
    {
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.3"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        peer->SetStatusInterval(100);
        const QString folder = m_swarm.NewFolder(QStringLiteral("first"));
        QList<TorrentState> seen;
        connect(peer, &CTorrentEngine::statusUpdated, this, [&](const PayloadStatus& status) {
            if (seen.isEmpty() || seen.back() != status.state) seen.append(status.state);
        });
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), folder, &name, &error), qPrintable(error));
        QCOMPARE(name, Identity::InstallerName());

        QVERIFY2(m_swarm.WaitFor([&] { return !seen.isEmpty() && seen.back() == TorrentState::Seeding; }),
                 qPrintable(StatusSummary(peer)));
        QVERIFY(!seen.contains(TorrentState::Unknown));
        QVERIFY(seen.contains(TorrentState::Downloading));

        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(name), m_swarm.SeedPayloadPath()));
        const PayloadStatus status = peer->GetStatus();
        QCOMPARE(status.totalDone, m_swarm.PayloadSize());
        QCOMPARE(status.totalSize, m_swarm.PayloadSize());
        QCOMPARE(status.progress, 1.0f);
        QVERIFY(!status.stoppedOn);
        m_swarm.RemovePeer(peer);
    }

    // No resume data is kept: a second run over a half-downloaded folder
    // checks what is there, keeps it, and downloads only the rest.
    void restartChecksWhatIsThereAndCompletes()
    {
        const QString address = QStringLiteral("127.0.0.4");
        const QString folder = m_swarm.NewFolder(QStringLiteral("restart"));
        CTorrentEngine* first = m_swarm.AddPeer(address);
        QVERIFY2(first, qPrintable(m_swarm.Error()));
        first->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(AddTorrentTo(first, m_swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return DownloadedAtLeast(first, 0.4f); }),
                 qPrintable(StatusSummary(first)));
        const qint64 doneBefore = first->GetStatus().totalDone;
        QVERIFY(doneBefore < m_swarm.PayloadSize());
        m_swarm.RemovePeer(first);

        CTorrentEngine* second = m_swarm.AddPeer(address);
        QVERIFY2(second, qPrintable(m_swarm.Error()));
        second->SetRateLimits(kSlowRate);
        QSignalSpy checked(second, &CTorrentEngine::checkedAtStart);
        QVERIFY2(AddTorrentTo(second, m_swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));

        // The check keeps the data of the first run (pieces that were only
        // partly written are fetched again).
        QVERIFY2(m_swarm.WaitFor([&] { return !checked.isEmpty(); }), qPrintable(StatusSummary(second)));
        const qint64 keptBytes = qint64(checked.first().at(0).toInt()) * kPieceLength;
        QVERIFY2(keptBytes >= doneBefore - 2 * kPieceLength,
                 qPrintable(QStringLiteral("%1 done before, %2 kept by the check").arg(doneBefore).arg(keptBytes)));

        second->SetRateLimits(0);
        QVERIFY2(m_swarm.SeedsTheSameFile(second, folder), qPrintable(m_swarm.Error()));
        m_swarm.RemovePeer(second);
    }

    // The check at start counts exactly the pieces that match: a copy with
    // two pieces damaged and its end cut off shows the rest as done, and the
    // damaged and missing pieces are fetched again.
    void checkAtStartCountsOnlyMatchingPieces()
    {
        const QString folder = m_swarm.NewFolder(QStringLiteral("damaged"));
        QByteArray bytes = ReadAll(m_swarm.SeedPayloadPath());
        QCOMPARE(bytes.size(), m_swarm.PayloadSize());
        for (const int piece : {1, 5}) bytes[piece * kPieceLength + 7] = char(bytes[piece * kPieceLength + 7] ^ 0x5a);
        bytes.chop(100);  // the last piece is incomplete
        QVERIFY(WriteFile(QDir(folder).filePath(m_swarm.PayloadName()), bytes));

        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.10"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        QSignalSpy checked(peer, &CTorrentEngine::checkedAtStart);
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), folder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return !checked.isEmpty(); }), qPrintable(StatusSummary(peer)));
        const int pieces = int(m_swarm.PayloadSize() / kPieceLength);
        QCOMPARE(checked.first().at(0).toInt(), pieces - 3);
        QCOMPARE(checked.first().at(1).toInt(), pieces);

        QVERIFY2(m_swarm.SeedsTheSameFile(peer, folder), qPrintable(m_swarm.Error()));
        QCOMPARE(peer->GetStatus().failedBytes, 0);
        m_swarm.RemovePeer(peer);
    }

    // A move asked for while the payload is checked at start waits for the
    // check, then moves the checked files: the payload seeds from the new
    // folder and the old one keeps nothing.
    void moveDuringTheCheckAtStartIsCarriedOutAfterIt()
    {
        const QString oldFolder = m_swarm.NewFolder(QStringLiteral("checked here"));
        const QString newFolder = m_swarm.NewFolder(Utf8(u8"移到这里"));
        QVERIFY(QFile::copy(m_swarm.SeedPayloadPath(), QDir(oldFolder).filePath(m_swarm.PayloadName())));
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.11"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        QString error;
        QList<QString> reports;  // the engine's reports, in the order they came
        connect(peer, &CTorrentEngine::checkedAtStart, this, [&](int present, int total) {
            reports << QStringLiteral("checked %1 of %2").arg(present).arg(total);
        });
        connect(peer, &CTorrentEngine::storageMoved, this, [&](const QString& folder) { reports << folder; });
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), oldFolder, nullptr, &error), qPrintable(error));
        // Asked for before the check's outcome is read, however soon the
        // check itself is over: the engine carries the move out after it.
        peer->MoveStorage(newFolder);
        QVERIFY(peer->IsMoving());
        QCOMPARE(peer->SavePath(), oldFolder);

        QVERIFY(m_swarm.WaitFor([&] { return reports.size() == 2; }, 30000));
        const int pieces = int(m_swarm.PayloadSize() / kPieceLength);
        QCOMPARE(reports, (QList<QString>{QStringLiteral("checked %1 of %1").arg(pieces), newFolder}));
        QCOMPARE(peer->SavePath(), newFolder);
        QVERIFY(m_swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }));
        QCOMPARE(peer->GetStatus().totalDone, m_swarm.PayloadSize());
        QVERIFY(CSwarmFixture::SameContents(QDir(newFolder).filePath(m_swarm.PayloadName()), m_swarm.SeedPayloadPath()));
        QVERIFY(!QFileInfo::exists(QDir(oldFolder).filePath(m_swarm.PayloadName())));
        m_swarm.RemovePeer(peer);
    }

    // The payload is moved while it downloads: the call returns at once, the
    // save path changes only when the library confirms the move, the download
    // completes in the new folder and the old one keeps nothing.
    void relocationMidDownloadCompletesInTheNewFolder()
    {
        const QString oldFolder = m_swarm.NewFolder(QStringLiteral("old"));
        const QString newFolder = m_swarm.NewFolder(Utf8(u8"新的 目录"));
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.5"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), oldFolder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return DownloadedAtLeast(peer, 0.2f); }), qPrintable(StatusSummary(peer)));

        QSignalSpy moved(peer, &CTorrentEngine::storageMoved);
        peer->MoveStorage(newFolder);
        QCOMPARE(peer->SavePath(), oldFolder);
        QVERIFY(peer->IsMoving());
        QVERIFY(m_swarm.WaitFor([&] { return !moved.isEmpty(); }, 30000));
        QCOMPARE(moved.first().first().toString(), newFolder);
        QCOMPARE(peer->SavePath(), newFolder);
        QVERIFY(!peer->IsMoving());
        peer->SetRateLimits(0);
        QVERIFY2(m_swarm.SeedsTheSameFile(peer, newFolder), qPrintable(m_swarm.Error()));
        QVERIFY(!QFileInfo::exists(QDir(oldFolder).filePath(m_swarm.PayloadName())));
        QCOMPARE(peer->SavePath(), newFolder);
        m_swarm.RemovePeer(peer);
    }

    // A folder that already holds a different file of the payload's name: the
    // move fails, that file keeps every byte, and the download goes on and
    // completes where it was.
    void moveNeverReplacesAFileAlreadyThere()
    {
        const QString oldFolder = m_swarm.NewFolder(QStringLiteral("stay"));
        const QString occupied = m_swarm.NewFolder(QStringLiteral("occupied"));
        const QString theirs = QDir(occupied).filePath(m_swarm.PayloadName());
        const QByteArray theirBytes = QByteArray("someone else's file\n").repeated(1000);
        {
            QFile file(theirs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(theirBytes), theirBytes.size());
        }
        CTorrentEngine* peer = m_swarm.AddPeer(QStringLiteral("127.0.0.7"));
        QVERIFY2(peer, qPrintable(m_swarm.Error()));
        peer->SetRateLimits(kSlowRate);
        QString error;
        QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), oldFolder, nullptr, &error), qPrintable(error));
        QVERIFY2(m_swarm.WaitFor([&] { return DownloadedAtLeast(peer, 0.2f); }), qPrintable(StatusSummary(peer)));

        QSignalSpy moved(peer, &CTorrentEngine::storageMoved);
        QSignalSpy failed(peer, &CTorrentEngine::storageMoveFailed);
        peer->MoveStorage(occupied);
        QVERIFY(m_swarm.WaitFor([&] { return !failed.isEmpty(); }, 30000));
        QCOMPARE(failed.first().at(0).toString(), occupied);
        QCOMPARE(failed.first().at(1).value<EngineError>().kind, EngineError::Kind::FileExists);
        QVERIFY(moved.isEmpty());
        QCOMPARE(peer->SavePath(), oldFolder);
        QVERIFY(!peer->IsMoving());

        peer->SetRateLimits(0);
        QVERIFY2(m_swarm.SeedsTheSameFile(peer, oldFolder), qPrintable(m_swarm.Error()));
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), theirBytes);
        m_swarm.RemovePeer(peer);
    }

    // A payload with a name beyond any one code page, downloaded into such a
    // folder, lands under exactly those names.
    void unicodeNamesSurviveTheSwarm()
    {
        CSwarmFixture::Options options;
        options.payloadName = Utf8(u8"Brantoria 客户端 Ünïcödé 😀.exe");
        options.payloadSize = 1 << 20;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.6"));
        QVERIFY2(peer, qPrintable(swarm.Error()));
        const QString folder = swarm.NewFolder(Utf8(u8"下载 ß Ω 🎮"));
        QString name;
        QString error;
        QVERIFY2(AddTorrentTo(peer, swarm.TorrentPath(), folder, &name, &error), qPrintable(error));
        QCOMPARE(name, options.payloadName);
        QVERIFY2(swarm.SeedsTheSameFile(peer, folder), qPrintable(swarm.Error()));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{options.payloadName});
    }

    // A super-seeding seeder shows each peer one piece at a time; two
    // downloaders that start together still both end with the whole payload.
    void superSeedingSeederServesTheWholePayload()
    {
        CSeedEngine* seeder = m_swarm.Seeder();
        seeder->SetSuperSeeding(true);
        const auto back = qScopeGuard([seeder] { seeder->SetSuperSeeding(false); });
        QVERIFY(seeder->IsSuperSeeding());
        QList<CTorrentEngine*> peers;
        QString name;
        // Addresses no earlier peer used: the seeder may still hold a connection
        // from a peer that has just left, and takes one connection per address.
        for (const QString& address : {QStringLiteral("127.0.0.12"), QStringLiteral("127.0.0.13")}) {
            CTorrentEngine* peer = m_swarm.AddPeer(address);
            QVERIFY2(peer, qPrintable(m_swarm.Error()));
            QString error;
            QVERIFY2(AddTorrentTo(peer, m_swarm.TorrentPath(), m_swarm.NewFolder(address), &name, &error),
                     qPrintable(error));
            peers.append(peer);
        }
        // The library's super-seeding has once left a peer one piece short with
        // no connection at the end of a minute (63 of 64 pieces, 0 peers); it
        // connects again to the peers it knows only after a while, so the
        // wait is longer than the usual minute.
        for (CTorrentEngine* peer : peers) {
            QVERIFY2(m_swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }, 180000),
                     qPrintable(StatusSummary(peer)));
            QVERIFY(CSwarmFixture::SameContents(QDir(peer->SavePath()).filePath(name), m_swarm.SeedPayloadPath()));
        }
        seeder->SetSuperSeeding(false);
        QVERIFY(!seeder->IsSuperSeeding());
        for (CTorrentEngine* peer : peers) m_swarm.RemovePeer(peer);
    }

private:
    CSwarmFixture m_swarm;
};

QUILLFEN_TEST_GUILESS_MAIN(TestEngineSwarm)
#include "tst_engine_swarm.moc"
