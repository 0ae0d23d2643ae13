#include "FileDigest.h"
#include "ScriptedDesktop.h"
#include "TestFiles.h"
#include "VerifyWorker.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

class TestVerifyWorker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_payload = m_dir.filePath(QStringLiteral("Brantoria_CN_20091125.exe"));
        QVERIFY(WriteTestFile(m_payload, (2 << 20) + 5));
        // Not md5sum here: starting a process would blind ThreadSanitizer for
        // the rest of the test. The routine itself is checked against md5sum
        // in the file digest test.
        m_digest = Md5OfFile(m_payload).ValueOr(QString());
        QCOMPARE(m_digest.size(), 32);
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("openFailed");
        const QString missing = m_dir.filePath(QStringLiteral("gone.exe"));
        QTest::newRow("match") << m_payload << m_digest << true << false;
        QTest::newRow("other digest") << m_payload << QStringLiteral("0123456789abcdef0123456789abcdef") << false
                                      << false;
        QTest::newRow("same digest in capitals") << m_payload << m_digest.toUpper() << false << false;
        QTest::newRow("file missing") << missing << m_digest << false << true;
    }
    // The verdict arrives once, on the thread that owns the worker, and the
    // worker itself shows nothing (a missing file is for the caller to report).
    void verdicts()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, matches);
        QFETCH(bool, openFailed);

        CScriptedDesktop desktop;
        CVerifyWorker worker;
        QSignalSpy spy(&worker, &CVerifyWorker::Verified);
        QThread* reportedOn = nullptr;
        connect(&worker, &CVerifyWorker::Verified, this, [&reportedOn] { reportedOn = QThread::currentThread(); });

        worker.Verify(path, expected);
        QVERIFY(spy.wait(60000));
        QVERIFY(worker.Wait(60000));
        QTest::qWait(20);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), matches);
        QCOMPARE(spy.at(0).at(1).toBool(), openFailed);
        QCOMPARE(spy.at(0).at(2).toString(), path);
        QCOMPARE(reportedOn, QThread::currentThread());
        QVERIFY(desktop.messages.isEmpty());
    }

    // A verdict that was already on its way when Abort() came is dropped.
    void abortAfterHashingReportsNothing()
    {
        CVerifyWorker worker;
        QSignalSpy spy(&worker, &CVerifyWorker::Verified);
        worker.Verify(m_payload, m_digest);
        QVERIFY(worker.Wait(60000));  // finished, verdict posted but not yet delivered
        worker.Abort();
        QTest::qWait(50);
        QCOMPARE(spy.size(), 0);
    }

    // Destroying the worker in the middle of a file far too large to hash in
    // the test's time stops the hashing, returns, and nothing is reported.
    void destroyedMidHashReportsNothing()
    {
        const QString huge = m_dir.filePath(QStringLiteral("huge.bin"));
        {
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(1) << 40));  // sparse: reads as zeros, takes no space
        }
        int reports = 0;
        auto worker = std::make_unique<CVerifyWorker>();
        connect(worker.get(), &CVerifyWorker::Verified, this, [&reports] { ++reports; });
        worker->Verify(huge, m_digest);
        QTRY_VERIFY_WITH_TIMEOUT(worker->IsRunning(), 30000);
        QTest::qWait(200);
        QVERIFY(worker->IsRunning());

        QElapsedTimer stopping;
        stopping.start();
        worker.reset();
        qInfo("worker destroyed %lld ms after the request", stopping.elapsed());
        QTest::qWait(50);
        QCOMPARE(reports, 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_payload;
    QString m_digest;
};

QUILLFEN_TEST_GUILESS_MAIN(TestVerifyWorker)
#include "tst_verify_worker.moc"
