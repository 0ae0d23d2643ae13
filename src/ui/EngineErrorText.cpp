#include "EngineErrorText.h"
#include "Utf8Text.h"

#include <QDir>

namespace {
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }
}  // namespace

QString StopReasonText(const EngineError& error)
{
    switch (error.kind) {
    case EngineError::Kind::DiskFull: return Utf8(u8"磁盘空间不足");
    case EngineError::Kind::NoPermission: return Utf8(u8"没有写入权限");
    case EngineError::Kind::FileMissing: return Utf8(u8"文件不存在");
    case EngineError::Kind::FileExists: return Utf8(u8"目标位置已有同名文件");
    case EngineError::Kind::None:
    case EngineError::Kind::TorrentUnreadable:
    case EngineError::Kind::TorrentCorrupt:
    case EngineError::Kind::TorrentInvalid:
    case EngineError::Kind::AlreadyAdded:
    case EngineError::Kind::Other: break;
    }
    return error.libraryText;
}

QString AddFailedText(const EngineError& error)
{
    switch (error.kind) {
    case EngineError::Kind::TorrentUnreadable: return Utf8(u8"无法读取种子文件：%1").arg(Native(error.path));
    case EngineError::Kind::TorrentCorrupt: return Utf8(u8"种子文件已损坏：%1").arg(Native(error.path));
    case EngineError::Kind::TorrentInvalid:
        return Utf8(u8"种子文件无效：%1（%2）").arg(Native(error.path), error.libraryText);
    case EngineError::Kind::AlreadyAdded: return Utf8(u8"下载任务已经添加过了");
    default: break;
    }
    return Utf8(u8"无法添加下载任务：%1").arg(StopReasonText(error));
}

QString MoveFailedText(const QString& targetFolder, const EngineError& error)
{
    return Utf8(u8"下载的文件无法转移到新目录（%1），下载仍保存在原来的目录中：\n%2")
        .arg(StopReasonText(error), Native(targetFolder));
}
