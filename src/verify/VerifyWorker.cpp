#include "VerifyWorker.h"

#include "FileDigest.h"

CVerifyWorker::CVerifyWorker(QObject* parent) : QThread(parent)
{
    // Queued to this object's thread; if the object is destroyed first, the
    // pending call goes with it.
    connect(this, &CVerifyWorker::HashingFinished, this, &CVerifyWorker::Deliver, Qt::QueuedConnection);
}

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
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_payloadPath = payloadPath;
        m_expectedDigest = expectedDigest;
        ++m_generation;
        m_abort.store(false);
    }
    start();
}

void CVerifyWorker::Abort() { m_abort.store(true); }

void CVerifyWorker::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    const QString path = m_payloadPath;
    const QString expected = m_expectedDigest;
    const quint64 generation = m_generation;
    lock.unlock();

    const auto digest = Md5OfFile(path, &m_abort);
    if (!digest && digest.Reason().kind == FileDigestError::Kind::Cancelled) return;
    // Exact and case-sensitive: a file not opened or not read to its end
    // never matches.
    const bool matches = digest && digest.Value() == expected;
    const bool openFailed = !digest && digest.Reason().kind == FileDigestError::Kind::OpenFailed;
    emit HashingFinished(generation, matches, openFailed, QPrivateSignal());
}

void CVerifyWorker::Deliver(quint64 generation, bool matches, bool openFailed)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (generation != m_generation || m_abort.load()) return;
    const QString path = m_payloadPath;  // the path of this very run: the generation matches
    lock.unlock();
    emit Verified(matches, openFailed, path);
}
