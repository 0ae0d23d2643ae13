/*
 * Turns an EngineError into Chinese text for the user. StopReasonText() gives the bare clause for
 * a kind, and the other two functions build their sentences around that clause, so rewording it
 * there changes their messages too.
 */
#include "EngineErrorText.h"
#include "Utf8Text.h"

#include <QDir>

namespace {
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }
}  // namespace

// The library's own description (English) never reaches the user: the engine
// has logged it where it caught the error.
QString StopReasonText(const EngineError& error)
{
    switch (error.kind) {
    case EngineError::Kind::DiskFull: return Utf8(u8"磁盘空间不足");
    case EngineError::Kind::NoPermission: return Utf8(u8"没有写入权限");
    case EngineError::Kind::FileMissing: return Utf8(u8"文件不存在");
    case EngineError::Kind::FileExists: return Utf8(u8"目标位置已有同名文件");
    case EngineError::Kind::TorrentUnreadable: return Utf8(u8"无法读取种子文件");
    case EngineError::Kind::TorrentCorrupt: return Utf8(u8"种子文件已损坏");
    case EngineError::Kind::TorrentInvalid: return Utf8(u8"种子文件无效");
    case EngineError::Kind::AlreadyAdded: return Utf8(u8"下载任务已经添加过了");
    // Both kinds share the general text after the switch. With no default label, a compiler that
    // checks enum switches can point out a kind added later.
    case EngineError::Kind::None:
    case EngineError::Kind::Other: break;
    }
    return Utf8(u8"读写文件时出错（详情已记入日志文件）");
}

QString AddFailedText(const EngineError& error)
{
    switch (error.kind) {
    case EngineError::Kind::TorrentUnreadable:
    case EngineError::Kind::TorrentCorrupt:
    case EngineError::Kind::TorrentInvalid:
        // Both values go into one arg() call, which fills the markers in a single pass: a "%2"
        // inside the path stays as it is.
        return Utf8(u8"%1：%2").arg(StopReasonText(error), Native(error.path));
    case EngineError::Kind::AlreadyAdded: return StopReasonText(error);
    default: break;
    }
    return Utf8(u8"无法添加下载任务：%1").arg(StopReasonText(error));
}

QString MoveFailedText(const QString& targetFolder, const EngineError& error)
{
    return Utf8(u8"下载的文件无法转移到新目录（%1），下载仍保存在原来的目录中：\n%2")
        .arg(StopReasonText(error), Native(targetFolder));
}
