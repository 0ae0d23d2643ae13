// One running instance per user: a second start reaches the first over the
// local socket; garbage, slow and oversized senders never hurt it.
#include "PrivateRuntimeFolder.h"
#include "ClientThread.h"
#include "SingleInstance.h"
#include "TestMain.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

// Each test takes instance keys of its own, so a lock or socket left by one cannot answer another.
// The test body claims the key and watches the two request signals through spies, while the
// sending side runs inside RunClient or a thread. The signals reach the spies through the event
// loop, hence the QTRY checks that keep it turning. All sockets live in the folder held by
// m_runtime, which initTestCase checks first because a failure there stops the whole run.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
    }

    void secondStartHandsOverAndDoesNotRun()
    {
        CSingleInstance first(QStringLiteral("k1"));
        QVERIFY(first.Claim());
        CSingleInstance second(QStringLiteral("k1"));
        QVERIFY(!second.Claim());
        QVERIFY(!second.IsRunningInstance());

        QSignalSpy activate(&first, &CSingleInstance::activateRequested);
        QSignalSpy open(&first, &CSingleInstance::openRequested);
        bool delivered = false;
        // The return value is only the sender's view of the hand-over; the spy below shows that
        // the running instance acted on it.
        RunClient([&] { delivered = second.Send(InstanceMessage::Activate()); });
        QVERIFY(delivered);
        QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 1, 30000);

        // A path outside ASCII shows that the UTF-8 bytes on the socket turn back into the same
        // QString.
        const QString file = QString::fromUtf8("/下载/游戏.torrent");
        RunClient([&] { second.Send(InstanceMessage::Open(file)); });
        QTRY_COMPARE_WITH_TIMEOUT(open.count(), 1, 30000);
        QCOMPARE(open.first().first().toString(), file);
        QCOMPARE(activate.count(), 1);  // an open request activates nothing

        // Another payload (another key) is another instance.
        CSingleInstance other(QStringLiteral("k2"));
        QVERIFY(other.Claim());
    }

    void nobodyAnswersWhenNoInstanceRuns()
    {
        CSingleInstance lonely(QStringLiteral("absent"));
        // Starts as true so that the check fails unless Send itself reports that nobody answered.
        bool delivered = true;
        RunClient([&] { delivered = lonely.Send(InstanceMessage::Activate(), 300); });
        QVERIFY(!delivered);
    }

    void garbageSlowAndOversizedSendersAreDropped()
    {
        CSingleInstance first(QStringLiteral("k3"));
        QVERIFY(first.Claim());
        QSignalSpy activate(&first, &CSingleInstance::activateRequested);
        QSignalSpy open(&first, &CSingleInstance::openRequested);
        const QString path = first.socketPath();

        // A client that connects and never sends is cut off after the read timeout.
        std::atomic<bool> silentDropped{false};
        std::thread silentThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            socket.waitForConnected(2000);
            // Waits 3 seconds longer than the instance's read timeout, so a false result means the
            // instance did not close the connection in time.
            silentDropped = socket.waitForDisconnected(CSingleInstance::ReadTimeoutMs + 3000);
        });

        RunClient([&] {
            SendRaw(path, QByteArray(3 * InstanceMessage::MaxBytes, 'x'));
            SendRaw(path, QByteArray("open \xff\n"));
            // Cut short and without a line feed, so the message never becomes complete.
            SendRaw(path, QByteArray("activ"));
            // The length is given because a plain C string would end at the first zero byte.
            SendRaw(path, QByteArray("\0\0\0\n", 4));
            // A fixed seed gives the same noise on every run, so a failure can be repeated.
            std::uint32_t seed = 12345;
            for (int i = 0; i < 200; ++i) {
                QByteArray noise;
                // Lengths move between 1 and 300 bytes: i = 0 gives 1, i = 42 gives 295, and i =
                // 43 wraps round to 2.
                for (int n = 0; n < 1 + i * 7 % 300; ++n) {
                    seed = seed * 1664525u + 1013904223u;
                    // The top byte is used because the low bits of such a generator repeat after
                    // short cycles.
                    noise += char(seed >> 24);
                }
                SendRaw(path, noise);
            }
        });
        // Still answering afterwards, and nothing bogus came through.
        CSingleInstance second(QStringLiteral("k3"));
        RunClient([&] { second.Send(InstanceMessage::Activate()); });
        QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 1, 30000);
        QCOMPARE(open.count(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(silentDropped, CSingleInstance::ReadTimeoutMs + 5000);
        silentThread.join();
    }

    void socketIsPrivateToTheUser()
    {
#ifdef Q_OS_WIN
        QSKIP("a named pipe, no file: its access list is the user's own (QLocalServer::UserAccessOption), which "
              "Wine, with one Unix user for every Windows one, cannot show");
#endif
        CSingleInstance first(QStringLiteral("k4"));
        QVERIFY(first.Claim());
        const QFileInfo socket(first.socketPath());
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        const QFileInfo folder(CSingleInstance::RuntimeFolder());
        // The execute bits count here too: on a folder they allow passing through to the socket
        // inside.
        QCOMPARE(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup |
                                         QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
    }

private:
    CPrivateRuntimeFolder m_runtime;
};

QUILLFEN_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
