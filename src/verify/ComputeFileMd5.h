#pragma once

#include <QString>

// The MD5 of a file as 32 lowercase hex digits. When the file cannot be
// opened: the warning "文件打开失败，校验不成功！\n<path>" (no owner window,
// warning icon) and an empty result. A read error after opening also gives
// an empty result, never the digest of part of the file.
QString ComputeFileMd5(const QString& path);

// The warning text for a file that cannot be opened.
QString FileOpenFailedMessage(const QString& path);
