#include "PayloadTorrentResource.h"

#include "ProgramResources.h"

#include <QFile>
#include <QSaveFile>

namespace PayloadTorrentResource {

QString MessageFor(Status status)
{
    switch (status) {
    case Status::NotFound: return QString::fromUtf8(u8"种子文件资源不存在！");
    case Status::LoadFailed: return QString::fromUtf8(u8"种子文件资源装载失败！");
    case Status::LockFailed: return QString::fromUtf8(u8"种子文件资源锁定失败！");
    case Status::Ok: break;
    }
    return QString();
}

Status Read(QByteArray* data, const QString& resourcePath)
{
    QFile resource(resourcePath.isEmpty() ? ProgramResources::TorrentResourcePath() : resourcePath);
    if (!resource.exists()) return Status::NotFound;
    if (!resource.open(QIODevice::ReadOnly)) return Status::LoadFailed;
    const QByteArray bytes = resource.readAll();
    if (bytes.isEmpty() || bytes.size() != resource.size()) return Status::LockFailed;
    *data = bytes;
    return Status::Ok;
}

bool WriteFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace PayloadTorrentResource
