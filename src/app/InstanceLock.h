#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock that makes one process the running instance: a file in the
// user's private folder. On Linux and other Unix systems it is the kernel's
// lock on that file, taken without writing or syncing anything and let go
// with the process however it ends, so a crashed instance leaves nothing to
// clear; on Windows, Qt's lock file.
class CInstanceLock {
public:
    explicit CInstanceLock(QString path);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process holds the lock now (also when it already did).
    bool TryLock();

private:
    const QString m_path;
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_file;
#else
    int m_fd = -1;
#endif
};
