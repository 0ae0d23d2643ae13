#pragma once

#include "InstanceMessage.h"

#include <QObject>
#include <QString>

#include <memory>

class CInstanceLock;
class QLocalServer;
class QLocalSocket;

// One running instance per user session, keyed by the payload digest.
//
// The first start takes a lock file and listens on a local socket, both in
// the user's private runtime folder (mode 0700, so no other user can reach
// them). A later start finds the lock taken, sends its message to the socket
// and ends. The running instance reads at most one bounded line per
// connection, drops slow or oversized senders, and reports well-formed
// messages by signal.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& key, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is now the running instance and listens.
    bool Claim();
    bool IsRunningInstance() const { return m_server != nullptr; }

    // Delivers 'message' to the running instance; false when none answers.
    bool Send(const InstanceMessage& message, int timeoutMs = 2000) const;

    // The folder holding the lock and the socket: the user's private folder
    // (PrivateFolder.h), empty when the user has none.
    static QString RuntimeFolder();
    QString socketPath() const;

    // Limits that keep a misbehaving client from hurting the running instance.
    static constexpr int ReadTimeoutMs = 2000;
    static constexpr int MaxPendingConnections = 16;

signals:
    void activateRequested();
    void openRequested(const QString& file);

private:
    void AcceptConnections();
    void ReadFrom(QLocalSocket* socket);

    QString m_key;
    std::unique_ptr<CInstanceLock> m_lock;
    QLocalServer* m_server = nullptr;
    int m_openConnections = 0;
};
