#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// The payload torrent carried in the program's resources, and writing it out.
namespace PayloadTorrentResource {

enum class ReadError { NotFound, LoadFailed, LockFailed };

// The messages for the three ways the resource can fail.
QString MessageFor(ReadError error);

// The bytes of the resource at 'resourcePath' (the payload torrent by default).
Result<QByteArray, ReadError> Read(const QString& resourcePath = QString());

// Writes 'data' to 'path' through a temporary file in the same folder that
// replaces the target only once everything is written, so a failed write never
// leaves a truncated file behind. The reason of a failure is the system's text.
Result<void, QString> WriteFile(const QString& path, const QByteArray& data);

}  // namespace PayloadTorrentResource
