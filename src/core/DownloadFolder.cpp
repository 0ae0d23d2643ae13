#include "DownloadFolder.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

CDownloadFolder::Verdict CDownloadFolder::Prepare(const QString& folder)
{
    if (folder.size() > CAppPaths::MaxChars) return Verdict::TooLong;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return Verdict::NotAbsolute;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) return Verdict::NotAFolder;
    if (!info.exists() && !QDir().mkpath(folder)) return Verdict::CannotCreate;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillfen-write-check-XXXXXX")));
    return probe.open() ? Verdict::Usable : Verdict::NotWritable;
}

QString CDownloadFolder::Reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::TooLong:
        return QString::fromUtf8(u8"路径太长，最多 %1 个字符").arg(CAppPaths::MaxChars);
    case Verdict::NotAbsolute: return QString::fromUtf8(u8"不是完整的路径");
    case Verdict::NotAFolder: return QString::fromUtf8(u8"这是一个文件，不是目录");
    case Verdict::CannotCreate: return QString::fromUtf8(u8"无法创建这个目录");
    case Verdict::NotWritable: return QString::fromUtf8(u8"无法在这个目录中写入文件");
    case Verdict::Usable: break;
    }
    return QString();
}

QString CDownloadFolder::ForDisplay(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    if (native.size() <= CAppPaths::MaxChars) return native;
    return native.left(80) + QStringLiteral("……") + native.right(80);
}
