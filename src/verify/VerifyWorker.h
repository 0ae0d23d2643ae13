#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

// Hashes the finished payload on its own thread and reports the verdict by a
// queued signal. It never touches a widget. Destroying it stops the hashing
// and waits for the thread, so it never outlives the object it reports to.
//
// Create it on a thread with an event loop (the user-interface thread): the
// verdict is handed to that thread first and emitted there, so that Abort()
// and the destructor, called on that thread, reliably silence it.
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
    // From the worker thread to this object's own thread; only plain values
    // cross, so nothing is shared with the finished thread afterwards.
    void HashingFinished(quint64 generation, bool matches, bool openFailed, QPrivateSignal);

protected:
    void run() override;

private:
    // Runs on this object's own thread; drops the verdict of an aborted or
    // superseded run.
    void Deliver(quint64 generation, bool matches, bool openFailed);

    std::mutex m_lock;  // guards the inputs and the generation
    QString m_payloadPath;
    QString m_expectedDigest;
    quint64 m_generation = 0;  // counts calls of Verify()
    std::atomic<bool> m_abort{false};
};
