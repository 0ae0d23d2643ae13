#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <future>
#include <memory>

// Hashes the finished payload on a thread of its own and reports the verdict
// by signal. It never touches a widget. Destroying it stops the hashing and
// waits for the thread, so it never outlives the object it reports to.
//
// Create it on a thread with an event loop (the user-interface thread): the
// verdict is handed to that thread first and emitted there, so that Abort()
// and the destructor, called on that thread, reliably silence it.
class CVerifyWorker : public QObject {
    Q_OBJECT
public:
    explicit CVerifyWorker(QObject* parent = nullptr);
    ~CVerifyWorker() override;

    // Starts hashing 'payloadPath' (stopping a hashing that runs; its verdict
    // is never reported).
    void Verify(const QString& payloadPath, const QString& expectedDigest);
    // Asks the hashing to stop; no verdict is reported after this.
    void Abort();

    // Whether the hashing still runs; the verdict may be on its way after it ended.
    bool IsRunning() const;
    // Waits up to 'timeoutMs' for the hashing to end; true when it has.
    bool Wait(int timeoutMs) const;

signals:
    // 'matches': the digest equals the expected one (exact, case-sensitive).
    // 'openFailed': the file could not be opened ('path' names it).
    void Verified(bool matches, bool openFailed, const QString& path);

private:
    // Set by Abort() for the run it belongs to; each run has its own.
    std::shared_ptr<std::atomic<bool>> m_abort;
    std::future<void> m_run;
};
