#include "VerifyWorker.h"

#include "FileDigest.h"

#include <QMetaObject>

#include <chrono>

CVerifyWorker::CVerifyWorker(QObject* parent) : QObject(parent) {}

CVerifyWorker::~CVerifyWorker()
{
    Abort();
    if (m_run.valid()) m_run.wait();
}

void CVerifyWorker::Verify(const QString& payloadPath, const QString& expectedDigest)
{
    Abort();
    if (m_run.valid()) m_run.wait();
    auto abort = std::make_shared<std::atomic<bool>>(false);
    m_abort = abort;
    m_run = std::async(std::launch::async, [this, abort, path = payloadPath, expected = expectedDigest] {
        const auto digest = Md5OfFile(path, abort.get());
        if (!digest && digest.Reason().kind == FileDigestError::Kind::Cancelled) return;
        // Exact and case-sensitive: a file not opened or not read to its end
        // never matches.
        const bool matches = digest && digest.Value() == expected;
        const bool openFailed = !digest && digest.Reason().kind == FileDigestError::Kind::OpenFailed;
        // Handed to this object's thread, where an abort that came in the
        // meantime still drops it; a call still queued when this object is
        // destroyed goes with it.
        QMetaObject::invokeMethod(
            this,
            [this, abort, matches, openFailed, path] {
                if (!abort->load()) emit Verified(matches, openFailed, path);
            },
            Qt::QueuedConnection);
    });
}

void CVerifyWorker::Abort()
{
    if (m_abort) m_abort->store(true);
}

bool CVerifyWorker::IsRunning() const { return m_run.valid() && !Wait(0); }

bool CVerifyWorker::Wait(int timeoutMs) const
{
    return !m_run.valid() || m_run.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}
