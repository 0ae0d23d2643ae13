#include "ComputeFileMd5.h"

#include "FileDigest.h"

QString ComputeFileMd5(const QString& path)
{
    const FileDigestResult result = Md5OfFile(path);
    return result.outcome == FileDigestResult::Outcome::Ok ? result.digest : QString();
}
