// The single-instance wire format: strict, bounded, lossless for file names.
#include "InstanceMessage.h"
#include "TestMain.h"

#include <QTest>

// Checks InstanceMessage from both ends: what Encode writes has to come back equal from Parse,
// malformed lines have to be refused by Parse, and messages that would give such lines have to
// encode to nothing. The first two tests take their rows from a table through QFETCH, the third
// states its cases directly. No socket is opened, so a failure here points at the format and not
// at the transport.
class TestInstanceMessage : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<QString>("file");
        // A null string marks the activate message: roundTrips() decides by isNull(), so an empty
        // but non-null string would go to Open instead.
        QTest::newRow("activate") << QString();
        QTest::newRow("ascii") << "/home/u/a.torrent";
        QTest::newRow("chinese") << QString::fromUtf8("/下载/游戏.torrent");
        QTest::newRow("non-BMP") << QString::fromUtf8("/x/\xF0\x9F\x8E\xAE.bin");
        QTest::newRow("spaces") << " a b ";
    }
    void roundTrips()
    {
        QFETCH(QString, file);
        const InstanceMessage message = file.isNull() ? InstanceMessage::Activate() : InstanceMessage::Open(file);
        const auto parsed = InstanceMessage::Parse(message.Encode());
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, message);
    }

    void rejectsMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no newline") << QByteArray("activate");
        QTest::newRow("wrong case") << QByteArray("Activate\n");
        QTest::newRow("trailing space") << QByteArray("activate \n");
        QTest::newRow("open without file") << QByteArray("open \n");
        QTest::newRow("open no space") << QByteArray("open\n");
        QTest::newRow("two lines") << QByteArray("activate\nactivate\n");
        QTest::newRow("invalid utf8") << QByteArray("open \xff\xfe\n");
        // The literal is split in two because "\x01b" would be read as the single byte 0x1b.
        QTest::newRow("control char") << QByteArray("open a\x01" "b\n");
        // The length 9 is given because the constructor would otherwise stop at the zero byte and
        // test only "open a".
        QTest::newRow("nul") << QByteArray("open a\0b\n", 9);
        QTest::newRow("carriage return") << QByteArray("activate\r\n");
        QTest::newRow("oversized") << QByteArray("open ") + QByteArray(InstanceMessage::MaxBytes, 'a') + '\n';
    }
    void rejectsMalformedLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!InstanceMessage::Parse(line).has_value());
    }

    void refusesToEncodeWhatCannotBeParsed()
    {
        QVERIFY(InstanceMessage::Open(QString()).Encode().isEmpty());
        QVERIFY(InstanceMessage::Open(QStringLiteral("a\nb")).Encode().isEmpty());
        QVERIFY(InstanceMessage::Open(QString(InstanceMessage::MaxBytes, QLatin1Char('a'))).Encode().isEmpty());
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestInstanceMessage)
#include "tst_instance_message.moc"
