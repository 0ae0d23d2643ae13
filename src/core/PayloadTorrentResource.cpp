/*
 * Reads the torrent's bytes from a resource and saves bytes to a file, returning failures as
 * values: an enum for reading, the system's text for writing.
 */
#include "PayloadTorrentResource.h"

#include "PayloadTorrentPath.h"
#include "Utf8Text.h"

#include <QFile>
#include <QSaveFile>

namespace PayloadTorrentResource {

QString MessageFor(ReadError error)
{
    switch (error) {
    case ReadError::NotFound: return Utf8(u8"种子文件资源不存在！");
    case ReadError::LoadFailed: return Utf8(u8"种子文件资源装载失败！");
    case ReadError::LockFailed: return Utf8(u8"种子文件资源锁定失败！");
    }
    return QString();
}

Result<QByteArray, ReadError> Read(const QString& resourcePath)
{
    QFile resource(resourcePath.isEmpty() ? ProgramResources::TorrentResourcePath() : resourcePath);
    if (!resource.exists()) return Fail(ReadError::NotFound);
    if (!resource.open(QIODevice::ReadOnly)) return Fail(ReadError::LoadFailed);
    QByteArray bytes = resource.readAll();
    // An empty resource and a short read both count as failures, so no caller receives a partial
    // torrent.
    if (bytes.isEmpty() || bytes.size() != resource.size()) return Fail(ReadError::LockFailed);
    return bytes;
}

Result<void, QString> WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    // The chain stops at the first failure; without commit() QSaveFile discards its temporary file
    // and the target stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return Fail(file.errorString());
    return {};
}

}  // namespace PayloadTorrentResource
