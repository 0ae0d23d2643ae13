#pragma once

// Why a download stopped, in the words of the status line. Included only by
// the engine's sources: it brings in the library's error codes.

#include <QString>

#include <libtorrent/error_code.hpp>

// "磁盘空间不足" for a full disk or quota, "没有写入权限" for a refused or
// read-only target; otherwise the library's own description. Writes into
// memory-mapped files fail with a bad address, not with "no space", when the
// disk is full: for any other error the folder's free space is looked at, and
// a disk that cannot take the 'bytesStillNeeded' is reported as full.
QString StoppedReason(const libtorrent::error_code& error, const QString& saveFolder, qint64 bytesStillNeeded);
