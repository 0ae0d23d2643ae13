#include "SingleInstance.h"

#include "InstanceLock.h"
#include "PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Windows gives the foreground only to the process the user started last
// (this one): the running instance, which raises its window on our message,
// may take it only once we allow it.
void LetTheRunningInstanceComeForward()
{
#ifdef Q_OS_WIN
    ::AllowSetForegroundWindow(ASFW_ANY);
#endif
}
}  // namespace

CSingleInstance::CSingleInstance(const QString& key, QObject* parent) : QObject(parent), m_key(key) {}

CSingleInstance::~CSingleInstance() = default;

QString CSingleInstance::RuntimeFolder()
{
    return PrivateFolder::Locate();
}

QString CSingleInstance::socketPath() const
{
#ifdef Q_OS_WIN
    // Pipe names are shared by every session of the machine: the name carries
    // the user's own (per-user) folder too, as the lock's path does.
    const QByteArray user = QCryptographicHash::hash(QDir::tempPath().toLower().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("quillfen-%1-%2").arg(m_key, QString::fromLatin1(user.toHex().left(16)));
#else
    return QDir(RuntimeFolder()).filePath(QStringLiteral("quillfen-%1.sock").arg(m_key));
#endif
}

bool CSingleInstance::Claim()
{
    if (m_server) return true;
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) {
        // Nowhere to keep a lock no other user can touch: run alone and
        // unreachable rather than not at all.
        qWarning("single instance: the user has no private folder");
        return true;
    }
    auto lock = std::make_unique<CInstanceLock>(QDir(folder).filePath(QStringLiteral("quillfen-%1.lock").arg(m_key)));
    if (!lock->TryLock()) return false;

    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(MaxPendingConnections);
    QLocalServer::removeServer(socketPath());  // a socket left by a crashed instance
    if (!server->listen(socketPath())) {
        // Still the running instance (we hold the lock), only unreachable.
        qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath()),
                 qPrintable(server->errorString()));
    }
#ifndef Q_OS_WIN
    QFile::setPermissions(socketPath(), QFile::ReadOwner | QFile::WriteOwner);
#endif
    connect(server, &QLocalServer::newConnection, this, &CSingleInstance::AcceptConnections);
    m_server = server;
    m_lock = std::move(lock);
    return true;
}

void CSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_openConnections >= MaxPendingConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        socket->setReadBufferSize(InstanceMessage::MaxBytes + 1);
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --m_openConnections;
            socket->deleteLater();
        });
        timeout->start(ReadTimeoutMs);
        ReadFrom(socket);
    }
}

void CSingleInstance::ReadFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > InstanceMessage::MaxBytes) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(InstanceMessage::MaxBytes + 1);
    socket->disconnectFromServer();  // one message per connection
    const auto message = InstanceMessage::Parse(line);
    if (!message) return;
    if (message->kind == InstanceMessage::Kind::Activate) {
        emit activateRequested();
    } else {
        emit openRequested(message->file);
    }
}

bool CSingleInstance::Send(const InstanceMessage& message, int timeoutMs) const
{
    const QByteArray line = message.Encode();
    if (line.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    LetTheRunningInstanceComeForward();
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Wait for the running instance to read it and hang up.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}
