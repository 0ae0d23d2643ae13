#include "DownloadFolder.h"

#include "AppPaths.h"
#include "Identity.h"
#include "Utf8Text.h"
#include "WindowsFolderNames.h"

#include <QDir>

#include <algorithm>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
#ifdef Q_OS_WIN
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

CDownloadFolder::Refusal ToRefusal(CWindowsFolderNames::Problem problem)
{
    switch (problem) {
    case CWindowsFolderNames::Problem::ReservedName: return CDownloadFolder::Refusal::ReservedName;
    case CWindowsFolderNames::Problem::TrailingDotOrSpace: return CDownloadFolder::Refusal::TrailingDotOrSpace;
    case CWindowsFolderNames::Problem::ForbiddenCharacter: break;
    }
    return CDownloadFolder::Refusal::ForbiddenCharacter;
}
}  // namespace

int CDownloadFolder::MaxChars()
{
    if constexpr (kWindowsNames)
        return std::min(CAppPaths::MaxChars, CWindowsFolderNames::MaxFolderChars(Identity::InstallerName()));
    return CAppPaths::MaxChars;
}

Result<void, CDownloadFolder::Refusal> CDownloadFolder::Prepare(const QString& folder)
{
    if (folder.size() > MaxChars()) return Fail(Refusal::TooLong);
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return Fail(Refusal::NotAbsolute);
    if constexpr (kWindowsNames) {
        if (const auto finding = CWindowsFolderNames::Check(folder)) return Fail(ToRefusal(finding->problem));
    }
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) return Fail(Refusal::NotAFolder);
    if (!info.exists() && !QDir().mkpath(folder)) return Fail(Refusal::CannotCreate);
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillfen-write-check-XXXXXX")));
    if (!probe.open()) return Fail(Refusal::NotWritable);
    return {};
}

QString CDownloadFolder::Reason(Refusal refusal, const QString& folder)
{
    // The name Windows refuses in 'folder', for the refusals that come from one.
    const auto name = [&folder] {
        const auto finding = CWindowsFolderNames::Check(folder);
        return finding ? finding->name : QString();
    };
    switch (refusal) {
    case Refusal::TooLong: return Utf8(u8"路径太长，最多 %1 个字符").arg(MaxChars());
    case Refusal::NotAbsolute: return Utf8(u8"不是完整的路径");
    case Refusal::NotAFolder: return Utf8(u8"这是一个文件，不是目录");
    case Refusal::CannotCreate: return Utf8(u8"无法创建这个目录");
    case Refusal::NotWritable: return Utf8(u8"无法在这个目录中写入文件");
    case Refusal::ReservedName: return Utf8(u8"“%1”是 Windows 保留的设备名").arg(name());
    case Refusal::TrailingDotOrSpace: return Utf8(u8"目录名“%1”以点或空格结尾").arg(name());
    case Refusal::ForbiddenCharacter: return Utf8(u8"目录名“%1”含有 Windows 不允许的字符 < > : \" | ? *").arg(name());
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
