#pragma once

#include <QByteArray>
#include <QString>

// The payload torrent carried in the program's resources, and writing it out.
namespace PayloadTorrentResource {

enum class Status { Ok, NotFound, LoadFailed, LockFailed };

// The messages for the three ways the resource can fail.
QString MessageFor(Status status);

// Reads the resource at 'resourcePath' (the payload torrent by default).
Status Read(QByteArray* data, const QString& resourcePath = QString());

// Writes 'data' to 'path' through a temporary file in the same folder that
// replaces the target only once everything is written, so a failed write never
// leaves a truncated file behind. Returns false with 'error' set on failure.
bool WriteFile(const QString& path, const QByteArray& data, QString* error);

}  // namespace PayloadTorrentResource
