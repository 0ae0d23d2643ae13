#pragma once

#include <QHostAddress>

class QProcess;

// A TCP port free on 'address' right now (0 when none could be found).
int FreeTcpPort(const QHostAddress& address);

// Waits until 'server' (started) accepts connections on address:port: true
// then, false when it ends or 'timeoutMs' passes first.
bool WaitUntilListening(QProcess& server, const QHostAddress& address, int port, int timeoutMs);
