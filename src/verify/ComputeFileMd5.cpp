#include "ComputeFileMd5.h"

#include "Desktop.h"
#include "FileDigest.h"

QString FileOpenFailedMessage(const QString& path)
{
    return QStringLiteral("文件打开失败，校验不成功！\n") + path;
}

QString ComputeFileMd5(const QString& path)
{
    const FileDigestResult result = Md5OfFile(path);
    switch (result.outcome) {
    case FileDigestResult::Outcome::Ok:
        return result.digest;
    case FileDigestResult::Outcome::OpenFailed:
        if (CDesktop* desktop = CDesktop::Current()) {
            desktop->MessageBox(nullptr, FileOpenFailedMessage(path), CDesktop::Buttons::Ok, CDesktop::Icon::Warning);
        }
        return QString();
    case FileDigestResult::Outcome::ReadFailed:  // never the digest of part of the file; the check then fails
    case FileDigestResult::Outcome::Cancelled:
        break;
    }
    return QString();
}
