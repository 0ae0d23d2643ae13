#include "VerifyWorker.h"

#include "FileDigest.h"

#include <QMetaObject>
#include <QMutexLocker>

CVerifyWorker::CVerifyWorker(QObject* parent) : QThread(parent) {}

CVerifyWorker::~CVerifyWorker()
{
    Abort();
    wait();
}

void CVerifyWorker::Verify(const QString& payloadPath, const QString& expectedDigest)
{
    if (isRunning()) {
        Abort();
        wait();
    }
    QMutexLocker locker(&m_lock);
    m_payloadPath = payloadPath;
    m_expectedDigest = expectedDigest;
    ++m_generation;
    m_abort.store(false);
    locker.unlock();
    start();
}

void CVerifyWorker::Abort() { m_abort.store(true); }

void CVerifyWorker::run()
{
    QMutexLocker locker(&m_lock);
    const QString path = m_payloadPath;
    const QString expected = m_expectedDigest;
    const quint64 generation = m_generation;
    locker.unlock();

    const FileDigestResult result = Md5OfFile(path, &m_abort);
    if (result.outcome == FileDigestResult::Outcome::Cancelled) return;
    // Exact and case-sensitive: an empty digest (file not opened or not read
    // to its end) never matches.
    const bool matches = result.outcome == FileDigestResult::Outcome::Ok && result.digest == expected;
    const bool openFailed = result.outcome == FileDigestResult::Outcome::OpenFailed;
    // Posted to this object's thread; if the object is destroyed first, the
    // posted call goes with it.
    QMetaObject::invokeMethod(
        this, [this, generation, matches, openFailed, path] { Deliver(generation, matches, openFailed, path); },
        Qt::QueuedConnection);
}

void CVerifyWorker::Deliver(quint64 generation, bool matches, bool openFailed, const QString& path)
{
    {
        QMutexLocker locker(&m_lock);
        if (generation != m_generation || m_abort.load()) return;
    }
    emit Verified(matches, openFailed, path);
}
