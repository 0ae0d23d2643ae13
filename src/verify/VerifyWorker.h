#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// Hashes the finished payload on its own thread and reports the verdict by a
// queued signal. It never touches a widget. Destroying it stops the hashing
// and waits for the thread, so it never outlives the object it reports to.
class CVerifyWorker : public QThread {
    Q_OBJECT
public:
    explicit CVerifyWorker(QObject* parent = nullptr);
    ~CVerifyWorker() override;

    // Copies the inputs and starts the thread.
    void Verify(const QString& payloadPath, const QString& expectedDigest);
    // Asks the hashing to stop; no verdict is reported after this.
    void Abort();

signals:
    // 'matches': the digest equals the expected one (exact, case-sensitive).
    // 'openFailed': the file could not be opened ('path' names it).
    void Verified(bool matches, bool openFailed, const QString& path);

protected:
    void run() override;

private:
    QMutex m_lock;  // guards the inputs
    QString m_payloadPath;
    QString m_expectedDigest;
    std::atomic<bool> m_abort{false};
};
