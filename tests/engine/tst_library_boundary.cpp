// The engine's own pieces at the library boundary: the mapping of the
// library's states and text in the library's encoding.
#include "LibraryState.h"
#include "TextConvert.h"

#include "TestMain.h"
#include "Utf8Text.h"

#include <QTest>

class TestLibraryBoundary : public QObject {
    Q_OBJECT
private slots:
    // Every state the library reports in a normal run has a text of its own:
    // checking resume data (at every start) shows as queued for checking.
    void libraryStatesMapOntoTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("state");
        QTest::newRow("checking files") << 1 << int(TorrentState::CheckingFiles);
        QTest::newRow("downloading metadata") << 2 << int(TorrentState::DownloadingMetadata);
        QTest::newRow("downloading") << 3 << int(TorrentState::Downloading);
        QTest::newRow("finished") << 4 << int(TorrentState::Finished);
        QTest::newRow("seeding") << 5 << int(TorrentState::Seeding);
        QTest::newRow("checking resume data") << 7 << int(TorrentState::QueuedForChecking);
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
        QTest::newRow("chinese") << Utf8(u8"《Lumatrel》客户端 下载");
        QTest::newRow("outside code page 936") << Utf8(u8"Ünïcödé ñ ß Ω العربية עברית");
        QTest::newRow("beyond the BMP") << Utf8(u8"😀🎮 𠀀");
        QTest::newRow("combining marks") << QString::fromUtf16(u"e\u0301 a\u0308");
        QTest::newRow("empty") << QString();
    }
    void textRoundTripsThroughTheLibraryEncoding()
    {
        QFETCH(QString, text);
        const std::string narrow = WideToNarrow(text);
        QCOMPARE(QByteArray::fromStdString(narrow), text.toUtf8());
        QCOMPARE(NarrowToWide(narrow), text);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestLibraryBoundary)
#include "tst_library_boundary.moc"
