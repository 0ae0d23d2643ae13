/*
 * Lets the system pick a port by listening on port 0, and detects a server's readiness by
 * connecting to it repeatedly.
 */
#include "LoopbackPorts.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

int FreeTcpPort(const QHostAddress& address)
{
    QTcpServer probe;
    if (!probe.listen(address, 0)) return 0;
    return probe.serverPort();
}

bool WaitUntilListening(QProcess& server, const QHostAddress& address, int port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && server.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(address, quint16(port));
        if (probe.waitForConnected(200)) return true;
        // Serves as the pause between attempts, cut short when the server exits.
        server.waitForFinished(100);
    }
    return false;
}
