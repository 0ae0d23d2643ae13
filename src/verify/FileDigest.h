#pragma once

#include <QString>

#include <atomic>

// The MD5 of a whole file, streamed in large blocks with constant memory.
struct FileDigestResult {
    enum class Outcome { Ok, OpenFailed, ReadFailed, Cancelled };
    Outcome outcome = Outcome::Ok;
    QString digest;  // 32 lowercase hex digits when Ok, empty otherwise
    QString error;   // what went wrong, for messages
};

// 'cancelled' (may be null) is polled between blocks; when it becomes true
// the hashing stops with Outcome::Cancelled.
FileDigestResult Md5OfFile(const QString& path, const std::atomic<bool>* cancelled = nullptr);
