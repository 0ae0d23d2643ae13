// The single-instance channel under abuse: a thousand random, truncated and
// oversized messages while a client holds a connection without sending, a
// crowd of silent clients, and clients of another user. The running instance
// keeps answering the second start of its own user and nobody else.
#include "PrivateRuntimeFolder.h"
#include "ClientThread.h"
#include "SingleInstance.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// One message that the running instance must not act on: random bytes, a
// valid message cut short, one grown past the limit, or one that is well
// formed but for a single wrong byte.
QByteArray BadMessage(QRandomGenerator& random)
{
    const auto randomBytes = [&](int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes) b = char(random.bounded(256));
        return bytes;
    };
    const QByteArray openLine = QByteArrayLiteral("open /home/user/") + QByteArray(random.bounded(1, 200), 'f') + '\n';
    switch (random.bounded(8)) {
    case 0:  // noise of any length up to twice the limit, with or without line feeds
        return randomBytes(random.bounded(0, 2 * InstanceMessage::MaxBytes));
    case 1:  // a valid message without its line feed (or shorter still)
        return QByteArrayLiteral("activate\n").left(random.bounded(0, 9));
    case 2:
        return openLine.left(random.bounded(0, openLine.size() - 1));
    case 3:  // one byte over the limit, with the line feed at its end
        return QByteArrayLiteral("open /") + QByteArray(InstanceMessage::MaxBytes - 6, 'x') + '\n';
    case 4:  // far over the limit, no line feed at all
        return QByteArray(random.bounded(InstanceMessage::MaxBytes + 1, 64 * InstanceMessage::MaxBytes), 'a');
    case 5: {  // an "open" line with invalid UTF-8, a control character or a zero byte
        static const QByteArray poisons[] = {"\xff", "\xc3", "\xed\xa0\x80", "\x01", QByteArray("\0", 1), "\x7f"};
        QByteArray line = openLine;
        line.insert(random.bounded(5, line.size() - 1), poisons[random.bounded(6)]);
        return line;
    }
    case 6: {  // the keywords misspelt, in another case, with spaces around
        static const QByteArray near[] = {"Activate\n", "activate \n", " activate\n", "activat\n", "activatee\n",
                                          "open\n",     "open \n",     "OPEN /x\n",   "opens /x\n", "activate\r\n"};
        return near[random.bounded(10)];
    }
    default:  // a valid start followed by noise within the same line
        return QByteArrayLiteral("activate") + randomBytes(random.bounded(1, 100)).replace('\n', 'n') + '\n';
    }
}
}  // namespace

class TestInstanceAbuse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
    }

    // 1,000 bad messages in ten rounds; after each round a real second start
    // is answered. A client that connected first and never sends is cut off
    // in the meantime, and nothing bad ever turns into a request.
    void thousandBadMessagesAndASilentClient()
    {
        CSingleInstance first(QStringLiteral("abuse1"));
        QVERIFY(first.Claim());
        QSignalSpy activate(&first, &CSingleInstance::activateRequested);
        QSignalSpy open(&first, &CSingleInstance::openRequested);
        const QString path = first.socketPath();

        std::atomic<bool> silentDropped = false;
        const std::unique_ptr<ClientThread> silent = StartThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(2000)) silentDropped = socket.waitForDisconnected(60000);
        });

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random messages from seed %u", seed);
        QRandomGenerator random(seed);
        CSingleInstance second(QStringLiteral("abuse1"));
        for (int round = 0; round < 10; ++round) {
            QList<QByteArray> messages;
            for (int i = 0; i < 100; ++i) messages.append(BadMessage(random));
            RunClient([&] {
                for (const QByteArray& message : messages) SendRaw(path, message);
            });
            QTest::qWait(100);  // the instance closes the connections of this round
            bool delivered = false;
            RunClient([&] { delivered = second.Send(InstanceMessage::Activate()); });
            QVERIFY2(delivered, qPrintable(QStringLiteral("round %1").arg(round)));
            QTRY_COMPARE_WITH_TIMEOUT(activate.count(), round + 1, 30000);
        }
        QCOMPARE(open.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(silentDropped, CSingleInstance::ReadTimeoutMs + 5000);
        silent->wait();

        // And a well-formed open request still comes through.
        RunClient([&] { second.Send(InstanceMessage::Open(QStringLiteral("/tmp/a.torrent"))); });
        QTRY_COMPARE_WITH_TIMEOUT(open.count(), 1, 30000);
    }

    // More silent clients than the instance serves at once: it refuses the
    // surplus, cuts the others off after its read timeout and then answers.
    void crowdOfSilentClientsIsCutOff()
    {
        CSingleInstance first(QStringLiteral("abuse2"));
        QVERIFY(first.Claim());
        QSignalSpy activate(&first, &CSingleInstance::activateRequested);
        const QString path = first.socketPath();

        const int crowd = CSingleInstance::MaxPendingConnections + 4;
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        std::atomic<int> dropped = 0;
        const std::unique_ptr<ClientThread> silent = StartThread([&] {
            for (int i = 0; i < crowd; ++i) {
                auto socket = std::make_unique<QLocalSocket>();
                socket->connectToServer(path);
                socket->waitForConnected(2000);
                sockets.push_back(std::move(socket));
            }
            for (auto& socket : sockets) {
                if (socket->state() == QLocalSocket::UnconnectedState ||
                    socket->waitForDisconnected(CSingleInstance::ReadTimeoutMs + 5000))
                    ++dropped;
            }
            sockets.clear();
        });
        QTRY_COMPARE_WITH_TIMEOUT(dropped.load(), crowd, CSingleInstance::ReadTimeoutMs + 10000);
        silent->wait();

        CSingleInstance second(QStringLiteral("abuse2"));
        bool delivered = false;
        RunClient([&] { delivered = second.Send(InstanceMessage::Activate()); });
        QVERIFY(delivered);
        QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 1, 30000);
    }

    // A client of another user (nobody) is refused by the folder and, were
    // the folder open to all, by the socket's own mode; the same client of
    // our own user gets through.
    void anotherUserCannotConnect()
    {
#ifdef Q_OS_UNIX
        if (geteuid() != 0) QSKIP("switching to another user needs root");
#else
        QSKIP("users are told apart by file modes here");
#endif
        const QString setpriv = QStringLiteral("/usr/bin/setpriv");
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo(setpriv).isExecutable() || !QFileInfo(python).isExecutable())
            QSKIP("needs setpriv and /usr/bin/python3");

        CSingleInstance first(QStringLiteral("abuse3"));
        QVERIFY(first.Claim());
        QSignalSpy activate(&first, &CSingleInstance::activateRequested);
        const QString path = first.socketPath();

        // Connects, sends "activate" and prints "connected"; or prints the
        // name of the error and ends with status 3.
        const QString client = QStringLiteral(
            "import errno, socket, sys\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "try:\n"
            "    s.connect(sys.argv[1]); s.sendall(b'activate\\n'); print('connected')\n"
            "except OSError as e:\n"
            "    print(errno.errorcode.get(e.errno, e.errno)); sys.exit(3)\n");
        const auto run = [&](bool asNobody) {
            QStringList arguments;
            QString program = python;
            if (asNobody) {
                program = setpriv;
                arguments << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                          << QStringLiteral("--clear-groups") << QStringLiteral("--") << python;
            }
            arguments << QStringLiteral("-I") << QStringLiteral("-c") << client << path;
            QProcess process;
            process.setWorkingDirectory(QStringLiteral("/"));
            process.start(program, arguments);
            if (!process.waitForFinished(20000)) return QStringLiteral("hung");
            return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        };

        QCOMPARE(run(false), QStringLiteral("connected"));
        QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 1, 30000);

        QCOMPARE(run(true), QStringLiteral("EACCES"));

        const QString folder = QFileInfo(path).absolutePath();
        const QFile::Permissions private_ = QFile::permissions(folder);
        QVERIFY(QFile::setPermissions(folder, private_ | QFile::ExeGroup | QFile::ExeOther));
        const QString throughOpenFolder = run(true);
        QVERIFY(QFile::setPermissions(folder, private_));
        QCOMPARE(throughOpenFolder, QStringLiteral("EACCES"));

        QTest::qWait(300);
        QCOMPARE(activate.count(), 1);
    }

private:
    CPrivateRuntimeFolder m_runtime;
};

QUILLFEN_TEST_GUILESS_MAIN(TestInstanceAbuse)
#include "tst_instance_abuse.moc"
