#pragma once

#include <QString>

// The MD5 of a file as 32 lowercase hex digits, or empty text when the file
// cannot be opened or read (never the digest of part of the file). Shows
// nothing: Md5OfFile() tells the outcomes apart for the caller that reports them.
QString ComputeFileMd5(const QString& path);
