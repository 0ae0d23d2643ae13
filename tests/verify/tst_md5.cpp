/*
 * Checks CMd5 in two ways: against published digests of short messages, and against itself when
 * the same bytes arrive in pieces. Both follow the order of construction, any number of Update
 * calls, then one Final. The one-call helper gives the reference digest for the piecewise test.
 */
#include "Md5.h"
#include "TestMain.h"

#include <QByteArray>
#include <QTest>

namespace {
// toHex writes lowercase digits, so the expected digests in the table must be lowercase as well.
QByteArray Hex(const CMd5::Digest& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), int(digest.size())).toHex();
}

QByteArray Md5(const QByteArray& data)
{
    CMd5 md5;
    md5.Update(data.constData(), std::size_t(data.size()));
    return Hex(md5.Final());
}
}  // namespace

class TestMd5 : public QObject {
    Q_OBJECT
private slots:
    void rfc1321Suite_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray("") << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("a") << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("message digest") << QByteArray("message digest")
                                        << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
        // These 62 bytes leave no room in a 64-byte block for the padding and the 8-byte length,
        // so a second block is needed. The 80-byte row after it is the only one whose message
        // itself is longer than a block.
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << QByteArray("d174ab98d277d9f5a5611c2c9f419d9f");
        QTest::newRow("digits x8")
            << QByteArray("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
            << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }
    void rfc1321Suite()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        QCOMPARE(Md5(message), digest);
    }

    // The same bytes fed in pieces of every awkward size give the same digest
    // as one piece: partial blocks are carried over correctly.
    void piecesGiveTheSameDigest()
    {
        QByteArray data(5000, Qt::Uninitialized);
        // The bytes run 7, 138, 13 and so on, repeating only after 256. Neighbouring 64-byte
        // blocks therefore differ, and a block that is lost or swapped with the next changes the
        // digest.
        for (int i = 0; i < data.size(); ++i) data[i] = char((i * 131 + 7) & 0xff);
        const QByteArray whole = Md5(data);
        for (int piece : {1, 3, 55, 56, 63, 64, 65, 127, 1000}) {
            CMd5 md5;
            for (int offset = 0; offset < data.size(); offset += piece) {
                // The last piece is cut to what is left: with pieces of 127, 39 full ones cover
                // 4953 bytes and the last has 47.
                md5.Update(data.constData() + offset, std::size_t(std::min(piece, int(data.size()) - offset)));
            }
            QVERIFY2(Hex(md5.Final()) == whole, qPrintable(QStringLiteral("piece size %1").arg(piece)));
        }
    }
};

QUILLFEN_TEST_APPLESS_MAIN(TestMd5)
#include "tst_md5.moc"
