// The engine without a swarm: torrents that cannot be added, the rate limits
// against the session's own settings, a payload with a Unicode name in a
// Unicode folder found by the library, and a check at start that waits for
// the engine's start.
#include "FailureText.h"
#include "SamplePayload.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"
#include "TestMain.h"
#include "Utf8Text.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opening with WriteOnly truncates, so a shorter case leaves no tail of a longer one behind. Empty
// data still creates a file, and a failed write returns -1, which never equals the size. The file
// closes on return, before the engine reads it.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An engine that never listens: nothing it does leaves the process.
std::unique_ptr<CTorrentEngine> QuietEngine()
{
    // Each call builds a new engine, so a torrent or a rate limit set in one test cannot carry
    // over into another.
    return std::make_unique<CTorrentEngine>(MakeLoopbackConfig(QStringLiteral("127.0.0.1")));
}

// Polls every 50 ms, and qWait keeps the event loop running meanwhile. The match is exact: a state
// that comes and goes between two polls is missed, so wait for one that lasts, such as Seeding.
bool WaitForState(CTorrentEngine& engine, TorrentState state, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (engine.GetStatus().state == state) return true;
        QTest::qWait(50);
    }
    return false;
}
}  // namespace

class TestEngineBasics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A small real payload and its torrent, for the cases that need one.
        m_payload = QDir(m_dir.path()).filePath(QStringLiteral("payload.exe"));
        // 300 KiB in pieces of 16 KiB gives 19 pieces, the last one only 12 KiB long, so the
        // torrent covers a short final piece too.
        const auto written = WriteSamplePayload(m_payload, 300 * 1024);
        QVERIFY2(written, qPrintable(FailureText(written)));
        TorrentMakeOptions options;
        // The announce URL is on loopback, so announcing stays on this machine.
        options.trackers = {QStringLiteral("http://127.0.0.1:1/announce")};
        options.pieceLength = 16 * 1024;
        const auto made = MakeTorrent(m_payload, options);
        QVERIFY2(made, qPrintable(FailureText(made)));
        m_torrent = made.Value();
    }

    // The expected kind tells how far loading got: no file to read, bytes that are not bencoding,
    // or valid bencoding that does not describe a torrent.
    void unusableTorrentFilesAreReportedNotThrown_data()
    {
        QTest::addColumn<QByteArray>("content");  // null: the file does not exist
        QTest::addColumn<bool>("bencoded");
        QTest::addColumn<EngineError::Kind>("kind");
        using Kind = EngineError::Kind;
        QTest::newRow("missing") << QByteArray() << false << Kind::TorrentUnreadable;
        // An empty array made from "" is not null, so this row writes a file of zero bytes while
        // "missing" writes none.
        QTest::newRow("empty") << QByteArray("") << false << Kind::TorrentCorrupt;
        QTest::newRow("not bencoding") << QByteArray("<html>not found</html>") << false << Kind::TorrentCorrupt;
        QTest::newRow("cut in half") << QByteArray() << false << Kind::TorrentCorrupt;  // filled in below
        QTest::newRow("bencoded integer") << QByteArray("i42e") << true << Kind::TorrentInvalid;
        // Decodes to one key, the 8-byte "announce", with the 3-byte value "url"; the info
        // dictionary is absent.
        QTest::newRow("dictionary without info") << QByteArray("d8:announce3:urle") << true << Kind::TorrentInvalid;
        QTest::newRow("info of the wrong type") << QByteArray("d4:infoi1ee") << true << Kind::TorrentInvalid;
    }
    void unusableTorrentFilesAreReportedNotThrown()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, bencoded);
        QFETCH(EngineError::Kind, kind);
        // The tag must match the row's name exactly. Otherwise content stays null, no file is
        // written, and the row would fail as unreadable instead of corrupt.
        const bool cut = QByteArray(QTest::currentDataTag()) == "cut in half";
        if (cut) content = m_torrent.left(m_torrent.size() / 2);
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("case.torrent"));
        // Rows reuse this path, and each ends by writing the good torrent there; without the
        // removal "missing" would find that file.
        QFile::remove(path);
        if (!content.isNull()) QVERIFY(WriteFile(path, content));

        // Loading checks the encoding only: "i42e" comes back non-empty although it is no torrent,
        // and is refused later, when it is added.
        QCOMPARE(CTorrentEngine::LoadTorrentFile(path).isEmpty(), !bencoded);

        auto engine = QuietEngine();
        const CTorrentEngine::AddOutcome refused = engine->AddPayloadTorrent(path, m_dir.path());
        QVERIFY(!refused);
        QCOMPARE(refused.Reason().kind, kind);
        QCOMPARE(refused.Reason().path, path);
        // A refusal must leave no trace: no torrent, no files, and the state of an engine that was
        // never given one.
        QVERIFY(!engine->HasTorrent());
        QCOMPARE(engine->GetNumFiles(), 0);
        QCOMPARE(engine->GetStatus().state, TorrentState::Unknown);

        // The engine is still usable after the failure.
        QVERIFY(WriteFile(path, m_torrent));
        QString name;
        QString error;
        // Uses the same engine and path as the refused attempt, which therefore must not count as
        // the one torrent an engine accepts.
        QVERIFY2(AddTorrentTo(engine.get(), path, m_dir.path(), &name, &error), qPrintable(error));
        QCOMPARE(name, QStringLiteral("payload.exe"));
    }

    void onlyOneTorrentIsEverAdded()
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("once.torrent"));
        QVERIFY(WriteFile(path, m_torrent));
        auto engine = QuietEngine();
        QString error;
        QVERIFY2(AddTorrentTo(engine.get(), path, m_dir.path(), nullptr, &error), qPrintable(error));
        // The file is the one just accepted, so the torrent already held is the only ground for
        // refusing it.
        const CTorrentEngine::AddOutcome again = engine->AddPayloadTorrent(path, m_dir.path());
        QVERIFY(!again);
        QCOMPARE(again.Reason().kind, EngineError::Kind::AlreadyAdded);
        QVERIFY(engine->HasTorrent());
    }

    // Web seeds go into the torrent's "url-list" in the order given.
    void webSeedsAreWrittenInOrder()
    {
        TorrentMakeOptions options;
        options.pieceLength = 16 * 1024;
        options.webSeeds = {QStringLiteral("http://cdn-a.example/game/payload.exe"),
                            QStringLiteral("https://cdn-b.example/payload.exe")};
        const auto torrent = MakeTorrent(m_payload, options);
        QVERIFY2(torrent, qPrintable(FailureText(torrent)));
        // Bencoding puts the length before the text: "url-list" has 8 characters.
        QVERIFY(torrent.Value().contains("8:url-list"));
        const auto summary = InspectTorrent(torrent.Value());
        QVERIFY2(summary, qPrintable(FailureText(summary)));
        // List comparison depends on order, so swapped seeds would fail here even with both
        // present.
        QCOMPARE(summary.Value().webSeeds, options.webSeeds);
        const auto plain = InspectTorrent(m_torrent);
        QVERIFY2(plain, qPrintable(FailureText(plain)));
        // A torrent made without web seeds reads back as an empty list, not as an error.
        QCOMPARE(plain.Value().webSeeds, QStringList());
    }

    void rateLimitsReachTheSessionDownloadAndUpload()
    {
        auto engine = QuietEngine();
        // Nothing is limited until the user picks a position.
        QCOMPARE(engine->DownloadRateLimit(), 0);
        QCOMPARE(engine->UploadRateLimit(), 0);
        // The rates of the speed box's positions.
        for (const int rate : {999999999, 204800, 153600, 102400, 51200, 20480, 10240}) {
            // One call sets both directions. The rates run downwards on the same engine, so each
            // call must replace the limit before it, even with a lower one.
            engine->SetRateLimits(rate);
            QCOMPARE(engine->DownloadRateLimit(), rate);
            QCOMPARE(engine->UploadRateLimit(), rate);
        }
        QCOMPARE(engine->DownloadRateLimit(), 10240);
        // 0 lifts both limits.
        engine->SetRateLimits(0);
        QCOMPARE(engine->DownloadRateLimit(), 0);
        QCOMPARE(engine->UploadRateLimit(), 0);
    }

    // The library gets the folder and gives back the name without loss: it
    // finds the complete payload under both and seeds it.
    void unicodeFolderAndNameRoundTrip()
    {
        const QString name = Utf8(u8"安装程序 Ünïcödé ñ 😀.exe");
        // The payload gets a folder of its own so that its listing can be checked at the end; the
        // torrent file goes one level up for the same reason.
        const QString folder = QDir(m_dir.path()).filePath(Utf8(u8"下载 目录 ß Ω 🎮"));
        QVERIFY(QDir().mkpath(folder));
        const QString payload = QDir(folder).filePath(name);
        const auto written = WriteSamplePayload(payload, 200 * 1024);
        QVERIFY2(written, qPrintable(FailureText(written)));
        TorrentMakeOptions options;
        options.pieceLength = 16 * 1024;
        const auto torrent = MakeTorrent(payload, options);
        QVERIFY2(torrent, qPrintable(FailureText(torrent)));
        const QString torrentPath = QDir(m_dir.path()).filePath(Utf8(u8"种子 😀.torrent"));
        QVERIFY(WriteFile(torrentPath, torrent.Value()));

        auto engine = QuietEngine();
        const CTorrentEngine::AddOutcome added = engine->AddPayloadTorrent(torrentPath, folder);
        QVERIFY(added);
        // Compares the name the library read from the torrent with the original, so a lost or
        // replaced character shows here.
        QCOMPARE(added.Value(), name);
        QCOMPARE(engine->SavePath(), folder);
        QCOMPARE(engine->GetNumFiles(), 1);
        QCOMPARE(engine->GetTotalSize(), qint64(200 * 1024));
        // No peer is supplied, so Seeding has to come from checking the existing file. 200 KiB
        // makes 13 pieces, the last of 8 KiB, and all must match.
        QVERIFY2(WaitForState(*engine, TorrentState::Seeding), qPrintable(StatusSummary(engine.get())));
        QCOMPARE(engine->GetStatus().totalDone, qint64(200 * 1024));
        // Had the library altered the name on disk, a second file would appear beside the payload.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
    }

    // The program's window shows before the engine starts: the check of a
    // payload added before Start() reads nothing (the status ticks show it
    // checking, at nothing checked) until Start(), and then finds it all.
    void checkAtStartWaitsForStart()
    {
        const QString torrentPath = QDir(m_dir.path()).filePath(QStringLiteral("held.torrent"));
        QVERIFY(WriteFile(torrentPath, m_torrent));
        auto engine = QuietEngine();
        engine->SetCheckWaitsForStart(true);
        QSignalSpy ticks(engine.get(), &CTorrentEngine::statusUpdated);
        QVERIFY(engine->AddPayloadTorrent(torrentPath, m_dir.path()));
        QVERIFY(engine->HasTorrent());
        // Unheld, the check of this payload is over well before the first tick.
        QVERIFY(ticks.wait(5 * CTorrentEngine::StatusIntervalMs));
        const PayloadStatus held = ticks.takeFirst().at(0).value<PayloadStatus>();
        QCOMPARE(held.state, TorrentState::CheckingFiles);
        QCOMPARE(held.progress, 0.0f);
        QCOMPARE(held.totalDone, qint64(0));

        engine->Start();
        QVERIFY2(WaitForState(*engine, TorrentState::Seeding), qPrintable(StatusSummary(engine.get())));
        QCOMPARE(engine->GetStatus().totalDone, qint64(300 * 1024));
    }

private:
    QTemporaryDir m_dir;
    QString m_payload;
    // The torrent's bytes, not a path: tests write them out under their own file names or cut a
    // copy, and leave this one unchanged.
    QByteArray m_torrent;
};

QUILLFEN_TEST_GUILESS_MAIN(TestEngineBasics)
#include "tst_engine_basics.moc"
