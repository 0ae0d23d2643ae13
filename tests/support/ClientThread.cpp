/*
 * Lets a test's event loop serve a blocking client on another thread, or sends raw bytes to a
 * local socket.
 */
#include "ClientThread.h"

#include <QLocalSocket>
#include <QTest>

#include <atomic>

void RunClient(const std::function<void()>& client, int timeoutMs)
{
    std::atomic<bool> done{false};
    ClientThread thread([&] {
        client();
        done = true;
    });
    // On a timeout this returns early, and the thread's destructor still waits for the client to
    // end.
    QTRY_VERIFY_WITH_TIMEOUT(done, timeoutMs);
}

void SendRaw(const QString& path, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) return;
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
}
