#include "ComputeFileMd5.h"
#include "FileDigest.h"
#include "ScriptedDesktop.h"
#include "TestFiles.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QTest>

class TestFileDigest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Sizes around the MD5 padding boundary, around 1 KiB, and around the
    // read block (1 MiB): an exact multiple and more than one block.
    void matchesMd5sum_data()
    {
        QTest::addColumn<qint64>("size");
        for (qint64 size : {0, 1, 55, 56, 64, 1023, 1024, 1025, 1 << 20, 2 << 20, (3 << 20) + 17}) {
            QTest::addRow("%lld bytes", size) << size;
        }
    }
    void matchesMd5sum()
    {
        QFETCH(qint64, size);
        const QString path = m_dir.filePath(QStringLiteral("file-%1.bin").arg(size));
        QVERIFY(WriteTestFile(path, size, quint32(size) + 1));
        const QString expected = ReferenceMd5(path);
        QCOMPARE(expected.size(), 32);

        CScriptedDesktop desktop;
        QCOMPARE(ComputeFileMd5(path), expected);
        QVERIFY(desktop.messages.isEmpty());
    }

    // The digest code never shows anything (it runs on the worker thread):
    // a missing file is an outcome its caller reports.
    void missingFileGivesNothingAndShowsNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("不存在/missing.exe"));
        CScriptedDesktop desktop;
        QVERIFY(ComputeFileMd5(path).isEmpty());
        const auto digest = Md5OfFile(path);
        QVERIFY(!digest);
        QCOMPARE(digest.Reason().kind, FileDigestError::Kind::OpenFailed);
        QVERIFY(!digest.Reason().text.isEmpty());
        QVERIFY(desktop.messages.isEmpty());
    }

#ifdef Q_OS_LINUX
    // Opening /proc/self/mem works, reading its first page fails: the result
    // is empty (never a digest of what was read so far) and nothing is shown.
    void readErrorGivesNothing()
    {
        const auto digest = Md5OfFile(QStringLiteral("/proc/self/mem"));
        QVERIFY(!digest);
        QCOMPARE(digest.Reason().kind, FileDigestError::Kind::ReadFailed);

        CScriptedDesktop desktop;
        QVERIFY(ComputeFileMd5(QStringLiteral("/proc/self/mem")).isEmpty());
        QVERIFY(desktop.messages.isEmpty());
    }
#endif

    void cancelledBeforeTheFirstBlock()
    {
        const QString path = m_dir.filePath(QStringLiteral("cancel.bin"));
        QVERIFY(WriteTestFile(path, 4096));
        const std::atomic<bool> cancelled{true};
        const auto digest = Md5OfFile(path, &cancelled);
        QVERIFY(!digest);
        QCOMPARE(digest.Reason().kind, FileDigestError::Kind::Cancelled);
    }

private:
    QTemporaryDir m_dir;
};

QUILLFEN_TEST_GUILESS_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
