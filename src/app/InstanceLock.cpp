#include "InstanceLock.h"

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

CInstanceLock::CInstanceLock(QString path) : m_path(std::move(path)) {}

#ifdef Q_OS_WIN

CInstanceLock::~CInstanceLock() = default;

bool CInstanceLock::TryLock()
{
    if (m_file && m_file->isLocked()) return true;
    m_file = std::make_unique<QLockFile>(m_path);
    m_file->setStaleLockTime(0);  // only a dead owner makes the lock stale
    return m_file->tryLock(0);
}

#else

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0) ::close(m_fd);  // lets the lock go
}

bool CInstanceLock::TryLock()
{
    if (m_fd >= 0) return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Held by the open file: another start, in this process or another,
    // opens the file anew and finds it locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

#endif
