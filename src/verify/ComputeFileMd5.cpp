/*
 * Reduces every failure of Md5OfFile() to an empty string.
 */
#include "ComputeFileMd5.h"

#include "FileDigest.h"

QString ComputeFileMd5(const QString& path)
{
    return Md5OfFile(path).ValueOr(QString());
}
