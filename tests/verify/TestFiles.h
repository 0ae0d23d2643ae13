#pragma once

#include <QString>

// Writes 'size' reproducible pseudo-random bytes (depending on 'seed') to
// 'path'. Returns false when the file could not be written.
bool WriteTestFile(const QString& path, qint64 size, quint32 seed = 1);

// The MD5 of a file as the system's md5sum computes it (lowercase hex), or
// empty text when md5sum did not run.
QString ReferenceMd5(const QString& path);
