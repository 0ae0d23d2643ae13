#pragma once

#include "Result.h"

#include <QString>

#include <atomic>

// Why a file has no digest.
struct FileDigestError {
    enum class Kind { OpenFailed, ReadFailed, Cancelled };
    Kind kind = Kind::OpenFailed;
    QString text;  // what went wrong, for messages; empty when cancelled
};

// The MD5 of a whole file as 32 lowercase hex digits, streamed in large
// blocks with constant memory. 'cancelled' (may be null) is polled between
// blocks; when it becomes true the hashing stops with Kind::Cancelled.
Result<QString, FileDigestError> Md5OfFile(const QString& path, const std::atomic<bool>* cancelled = nullptr);
