/*
 * Judges a folder by trying it: the text of the path is checked first, then what exists there, and
 * last a file is really created. The first check that fails picks the refusal.
 */
#include "DownloadFolder.h"

#include "AppPaths.h"
#include "Utf8Text.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

Result<void, CDownloadFolder::Refusal> CDownloadFolder::Prepare(const QString& folder)
{
    if (folder.size() > CAppPaths::MaxChars) return Fail(Refusal::TooLong);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return Fail(Refusal::NotAbsolute);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) return Fail(Refusal::NotAFolder);
    if (!info.exists() && !QDir().mkpath(folder)) return Fail(Refusal::CannotCreate);
    // Creating a file proves write access where reading permissions might mislead; QTemporaryFile
    // deletes the probe when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillfen-write-check-XXXXXX")));
    if (!probe.open()) return Fail(Refusal::NotWritable);
    return {};
}

QString CDownloadFolder::Reason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::TooLong: return Utf8(u8"路径太长，最多 %1 个字符").arg(CAppPaths::MaxChars);
    case Refusal::NotAbsolute: return Utf8(u8"不是完整的路径");
    case Refusal::NotAFolder: return Utf8(u8"这是一个文件，不是目录");
    case Refusal::CannotCreate: return Utf8(u8"无法创建这个目录");
    case Refusal::NotWritable: return Utf8(u8"无法在这个目录中写入文件");
    }
    return QString();
}

QString CDownloadFolder::ForDisplay(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    if (native.size() <= CAppPaths::MaxChars) return native;
    // Only paths of 260 or more units get here, so the two 80-unit ends cannot overlap.
    return native.left(80) + QStringLiteral("……") + native.right(80);
}
