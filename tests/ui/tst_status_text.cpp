// Byte sizes, the status line of every state, the progress number and the
// engine's errors in words.
#include "EngineErrorText.h"
#include "LatinWords.h"
#include "StatusText.h"
#include "TestMain.h"
#include "Utf8Text.h"

#include <QDir>
#include <QTest>

#include <limits>

// Checks the plain functions that turn numbers, a payload status or an engine error into the text
// and the percentage a user sees. Apart from one slot that stands alone, the slots come in pairs:
// the one ending in _data fills a table, and Qt Test runs its partner once per row, where QFETCH
// reads the columns by name. Expected strings are compared whole where wording and padding matter,
// and by parts where a message also carries paths. No slot leaves state behind for another.
class TestStatusText : public QObject {
    Q_OBJECT
private slots:
    void formatByteSize_data()
    {
        // The values go in with << in the order of the addColumn calls, so a new column needs a
        // value in each row. The number is padded to four characters with one decimal: 0 becomes "
        // 0.0B", while 150.0 already fills five and gets no blank.
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << " 0.0B";
        QTest::newRow("1023") << 1023.0 << "1023.0B";
        // The unit is picked from the exact value and the rounding comes afterwards: 1023.96 is
        // below 1024, so it stays in bytes and then prints as 1024.0.
        QTest::newRow("1023.96 rounds up in B") << 1023.96 << "1024.0B";
        QTest::newRow("1024") << 1024.0 << " 1.0KB";
        QTest::newRow("1536") << 1536.0 << " 1.5KB";
        QTest::newRow("153600") << 153600.0 << "150.0KB";
        // 1048575 / 1024 is 1023.999, which is still KB and rounds to 1024.0; one byte more gives
        // 1.0MB.
        QTest::newRow("1048575 rounds up in KB") << 1048575.0 << "1024.0KB";
        QTest::newRow("1048576") << 1048576.0 << " 1.0MB";
        // 720760192 / 1048576 is about 687.37, hence 687.4.
        QTest::newRow("payload") << 720760192.0 << "687.4MB";
        QTest::newRow("1073741824") << 1073741824.0 << " 1.0GB";
        // 5 GiB is beyond 32 bits, so a size narrowed to int on the way would show here.
        QTest::newRow("5 GiB") << 5.0 * 1073741824.0 << " 5.0GB";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << " nanB";
    }
    void formatByteSize()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatByteSize(bytes), text);
    }

    void statusTextOfEveryState_data()
    {
        // The state travels as an int and is cast back in the test. Downloading has no row because
        // its line is built from figures, which progressLine covers.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("queued") << int(TorrentState::QueuedForChecking) << Utf8(u8"正在检查队列....");
        QTest::newRow("checking") << int(TorrentState::CheckingFiles)
                                  << Utf8(u8"正在检查已经下载过的内容\uFF0C准备继续下载....");
        QTest::newRow("metadata") << int(TorrentState::DownloadingMetadata) << Utf8(u8"正在下载元数据....");
        QTest::newRow("finished") << int(TorrentState::Finished) << Utf8(u8"下载完毕\uFF01");
        QTest::newRow("seeding") << int(TorrentState::Seeding) << Utf8(u8"您已下载完毕\uFF01正在做种造福他人 ;)");
        QTest::newRow("allocating") << int(TorrentState::Allocating) << Utf8(u8"正在分配空间....");
        QTest::newRow("unknown") << int(TorrentState::Unknown) << QStringLiteral("ERROR");
    }
    void statusTextOfEveryState()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        PayloadStatus status;
        status.state = TorrentState(state);
        status.totalSize = 720760192;  // sizes never show outside the download
        status.totalDone = 1024;
        QCOMPARE(StatusTextFor(status), text);
    }

    void progressLine_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("peers");
        QTest::addColumn<QString>("text");
        QTest::newRow("no peer yet") << qint64(720760192) << qint64(0) << 0.0 << 0
                                     << Utf8(u8"文件大小\uFF1A687.4MB   已下载\uFF1A 0.0B   下载速度\uFF1A 0.0B   Peers\uFF1A0");
        // The rate goes through the same size format as the byte counts: 153600 / 1024 gives
        // 150.0KB, with nothing added for the second.
        QTest::newRow("150 KiB/s, no per-second unit")
            << qint64(720760192) << qint64(1536) << 153600.0 << 12
            << Utf8(u8"文件大小\uFF1A687.4MB   已下载\uFF1A 1.5KB   下载速度\uFF1A150.0KB   Peers\uFF1A12");
    }
    void progressLine()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(double, rate);
        QFETCH(int, peers);
        QFETCH(QString, text);
        PayloadStatus status;
        // Downloading is the state that yields the line with figures; another state would give a
        // fixed sentence.
        status.state = TorrentState::Downloading;
        status.totalSize = total;
        status.totalDone = done;
        status.downloadRate = rate;
        status.numPeers = peers;
        QCOMPARE(StatusTextFor(status), text);
    }

    // A download stopped on a disk error says so and why, in place of the
    // progress line, whatever state the library still reports.
    void stoppedDownloadSaysWhy()
    {
        PayloadStatus status;
        status.state = TorrentState::Downloading;
        status.stoppedOn = EngineError{EngineError::Kind::DiskFull, QStringLiteral("/data"), QStringLiteral("No space")};
        // The state is left at Downloading on purpose, so the text shows that stoppedOn outranks
        // the state.
        const QString text = StatusTextFor(status);
        QVERIFY2(text.startsWith(Utf8(u8"下载已停止\uFF1A磁盘空间不足")), qPrintable(text));
        QVERIFY(!text.contains(Utf8(u8"文件大小")));
    }

    // Each kind of stop has its own words; the library's description (English)
    // never reaches the user.
    void stopReasonsInWords_data()
    {
        QTest::addColumn<EngineError::Kind>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("disk full") << EngineError::Kind::DiskFull << Utf8(u8"磁盘空间不足");
        QTest::newRow("no permission") << EngineError::Kind::NoPermission << Utf8(u8"没有写入权限");
        QTest::newRow("file missing") << EngineError::Kind::FileMissing << Utf8(u8"文件不存在");
        QTest::newRow("other") << EngineError::Kind::Other << Utf8(u8"读写文件时出错（详情已记入日志文件）");
    }
    void stopReasonsInWords()
    {
        QFETCH(EngineError::Kind, kind);
        QFETCH(QString, words);
        // The description is English and differs from all the expected words, so the exact
        // comparison fails if it leaks into the text.
        const EngineError error{kind, QStringLiteral("/data"), QStringLiteral("Input/output error")};
        QCOMPARE(StopReasonText(error), words);
        QVERIFY(MoveFailedText(QStringLiteral("/mnt/new"), error).contains(words));
        // Paths are shown as the system writes them (backslashes on Windows).
        QVERIFY(MoveFailedText(QStringLiteral("/mnt/new"), error).contains(QDir::toNativeSeparators(QStringLiteral("/mnt/new"))));
    }

    // Every kind of error, in every text that shows one (the status line, the
    // failed add, the failed move): Chinese words only, whatever the library
    // said, apart from the file names shown.
    void everyErrorIsInChineseWords_data()
    {
        QTest::addColumn<EngineError::Kind>("kind");
        for (const EngineError::Kind kind :
             {EngineError::Kind::DiskFull, EngineError::Kind::NoPermission, EngineError::Kind::FileMissing,
              EngineError::Kind::FileExists, EngineError::Kind::TorrentUnreadable, EngineError::Kind::TorrentCorrupt,
              EngineError::Kind::TorrentInvalid, EngineError::Kind::AlreadyAdded, EngineError::Kind::Other}) {
            // The kind's number goes into the row name, which tells the rows apart in the test's
            // output.
            QTest::addRow("kind %d", int(kind)) << kind;
        }
    }
    void everyErrorIsInChineseWords()
    {
        QFETCH(EngineError::Kind, kind);
        const QString path = QStringLiteral("/home/player/Downloads/Brantoria.exe");
        const QString folder = QStringLiteral("/mnt/games");
        const EngineError error{kind, path, QStringLiteral("writing the payload failed: Input/output error")};
        PayloadStatus stopped;
        stopped.state = TorrentState::Downloading;
        stopped.stoppedOn = error;
        for (const QString& text : {StatusTextFor(stopped), AddFailedText(error), MoveFailedText(folder, error)}) {
            // An empty reason would pass the search for Latin words below, so it is ruled out
            // first.
            QVERIFY(!StopReasonText(error).isEmpty());
            // The path and folder are Latin text themselves. They are handed over as exceptions in
            // native spelling, the way the messages show them; with plain slashes they would not
            // match on Windows.
            const QStringList latin =
                LatinWordsIn(text, {QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder)});
            QVERIFY2(latin.isEmpty(), qPrintable(text));
        }
    }

    void progressPercent_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("none") << 0.0f << 0;
        QTest::newRow("0.999") << 0.999f << 99;
        QTest::newRow("0.5") << 0.5f << 50;
        // This is the largest float below 1. The percentage is cut, not rounded, so 100 appears
        // for a progress of exactly 1 and not for a download that is almost done.
        QTest::newRow("just below one") << 0.99999994f << 99;
        QTest::newRow("one") << 1.0f << 100;
    }
    void progressPercent()
    {
        QFETCH(float, progress);
        QFETCH(int, percent);
        QCOMPARE(ProgressPercent(progress), percent);
    }

};

QUILLFEN_TEST_GUILESS_MAIN(TestStatusText)
#include "tst_status_text.moc"
