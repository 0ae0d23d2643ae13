// Byte sizes, the status line of every state, the progress number, the
// mapping of the library's states, and text at the library boundary.
#include "LibraryState.h"
#include "StatusText.h"
#include "TextConvert.h"
#include "TestMain.h"

#include <QTest>

#include <limits>

namespace {
// Builds expected texts from u8 literals, whose bytes are UTF-8 whatever character set plain
// literals are compiled to.
QString U(const char8_t* text) { return QString::fromUtf8(text); }
}  // namespace

class TestStatusText : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the layout: one decimal, the number padded on the left to at least four
    // characters, and the unit directly after it, as in " 0.0B" and "150.0KB".
    void formatByteSize_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << " 0.0B";
        QTest::newRow("1023") << 1023.0 << "1023.0B";
        // The unit is chosen before rounding: 1023.96 is below 1024, so it stays in B even though
        // one decimal turns it into 1024.0.
        QTest::newRow("1023.96 rounds up in B") << 1023.96 << "1024.0B";
        QTest::newRow("1024") << 1024.0 << " 1.0KB";
        QTest::newRow("1536") << 1536.0 << " 1.5KB";
        QTest::newRow("153600") << 153600.0 << "150.0KB";
        // The same edge one unit up: 1048575 / 1024 = 1023.999, still KB, printed as 1024.0.
        QTest::newRow("1048575 rounds up in KB") << 1048575.0 << "1024.0KB";
        QTest::newRow("1048576") << 1048576.0 << " 1.0MB";
        // 720760192 / 1048576 = 687.37, which rounds to 687.4.
        QTest::newRow("payload") << 720760192.0 << "687.4MB";
        QTest::newRow("1073741824") << 1073741824.0 << " 1.0GB";
        QTest::newRow("5 GiB") << 5.0 * 1073741824.0 << " 5.0GB";
        // NaN compares false with every bound, so this row pins the unit such a value ends up
        // with.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << " nanB";
    }
    void formatByteSize()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatByteSize(bytes), text);
    }

    // Downloading has no row because its text carries figures; progressLine covers it. States
    // travel as int and are cast back in the test.
    void statusTextOfEveryState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("queued") << int(TorrentState::QueuedForChecking) << U(u8"正在检查队列....");
        QTest::newRow("checking") << int(TorrentState::CheckingFiles)
                                  << U(u8"正在检查已经下载过的内容\uFF0C准备继续下载....");
        QTest::newRow("metadata") << int(TorrentState::DownloadingMetadata) << U(u8"正在下载元数据....");
        QTest::newRow("finished") << int(TorrentState::Finished) << U(u8"下载完毕\uFF01");
        QTest::newRow("seeding") << int(TorrentState::Seeding) << U(u8"您已下载完毕\uFF01正在做种造福他人 ;)");
        QTest::newRow("allocating") << int(TorrentState::Allocating) << U(u8"正在分配空间....");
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

    // Both sizes and the rate use the padded byte format, so a figure below 10 leaves a space
    // after its colon while 687.4MB follows directly.
    void progressLine_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("peers");
        QTest::addColumn<QString>("text");
        QTest::newRow("no peer yet") << qint64(720760192) << qint64(0) << 0.0 << 0
                                     << U(u8"文件大小\uFF1A687.4MB   已下载\uFF1A 0.0B   下载速度\uFF1A 0.0B   Peers\uFF1A0");
        // 1536 / 1024 gives 1.5KB done, and 153600 / 1024 gives the rate of 150.0KB.
        QTest::newRow("150 KiB/s, no per-second unit")
            << qint64(720760192) << qint64(1536) << 153600.0 << 12
            << U(u8"文件大小\uFF1A687.4MB   已下载\uFF1A 1.5KB   下载速度\uFF1A150.0KB   Peers\uFF1A12");
    }
    void progressLine()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(double, rate);
        QFETCH(int, peers);
        QFETCH(QString, text);
        PayloadStatus status;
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
        status.stoppedOnError = true;
        status.errorText = U(u8"磁盘空间不足");
        const QString text = StatusTextFor(status);
        // Only the opening is fixed, so more text may follow the reason.
        QVERIFY2(text.startsWith(U(u8"下载已停止\uFF1A磁盘空间不足")), qPrintable(text));
        // The file size label opens the progress line; its absence shows that the line was
        // replaced, not added to.
        QVERIFY(!text.contains(U(u8"文件大小")));
    }

    // The fraction is cut off, not rounded: 0.999 gives 99.
    void progressPercent_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("none") << 0.0f << 0;
        QTest::newRow("0.999") << 0.999f << 99;
        QTest::newRow("0.5") << 0.5f << 50;
        // This is the largest float below 1. It has to stay at 99, so that an unfinished download
        // doesn't read as complete.
        QTest::newRow("just below one") << 0.99999994f << 99;
        QTest::newRow("one") << 1.0f << 100;
    }
    void progressPercent()
    {
        QFETCH(float, progress);
        QFETCH(int, percent);
        QCOMPARE(ProgressPercent(progress), percent);
    }

    // Every state the library reports in a normal run has a text of its own:
    // checking resume data (at every start) shows as queued for checking.
    void libraryStatesMapOntoTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("state");
        // The library's values are written as plain numbers. 0 and 6 have no row, so these tests
        // leave their mapping open.
        QTest::newRow("checking files") << 1 << int(TorrentState::CheckingFiles);
        QTest::newRow("downloading metadata") << 2 << int(TorrentState::DownloadingMetadata);
        QTest::newRow("downloading") << 3 << int(TorrentState::Downloading);
        QTest::newRow("finished") << 4 << int(TorrentState::Finished);
        QTest::newRow("seeding") << 5 << int(TorrentState::Seeding);
        QTest::newRow("checking resume data") << 7 << int(TorrentState::QueuedForChecking);
        // Values outside the known range, above or below, must become Unknown and not be cast into
        // a state that doesn't exist.
        QTest::newRow("beyond the known states") << 8 << int(TorrentState::Unknown);
        QTest::newRow("negative") << -1 << int(TorrentState::Unknown);
    }
    void libraryStatesMapOntoTexts()
    {
        QFETCH(int, value);
        QFETCH(int, state);
        QCOMPARE(int(StateFromLibraryValue(value)), state);
    }

    void textRoundTripsThroughTheLibraryEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("Brantoria_CN_20091125.exe");
        QTest::newRow("chinese") << U(u8"《Lumatrel》客户端 下载");
        // Arabic and Hebrew letters have no place in code page 936, so a detour through it would
        // lose them.
        QTest::newRow("outside code page 936") << U(u8"Ünïcödé ñ ß Ω العربية עברית");
        // Each of these characters is a surrogate pair in a QString and four bytes in UTF-8;
        // converting the halves one by one would break them.
        QTest::newRow("beyond the BMP") << U(u8"😀🎮 𠀀");
        // Letter and accent are separate code points here. Composing them into one character on
        // the way would fail the comparison.
        QTest::newRow("combining marks") << QString::fromUtf16(u"e\u0301 a\u0308");
        // QString compares null and empty as equal, so this row doesn't tell the two apart.
        QTest::newRow("empty") << QString();
    }
    void textRoundTripsThroughTheLibraryEncoding()
    {
        QFETCH(QString, text);
        const std::string narrow = WideToNarrow(text);
        // The bytes are compared with Qt's own UTF-8 first: two conversions wrong in mirrored ways
        // would still pass the round trip below.
        QCOMPARE(QByteArray::fromStdString(narrow), text.toUtf8());
        QCOMPARE(NarrowToWide(narrow), text);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestStatusText)
#include "tst_status_text.moc"
