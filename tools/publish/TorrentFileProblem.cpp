/*
 * Chooses the sentence that tells a user why a torrent file was refused. The file system is asked
 * first, and the engine's error counts only for a regular file with content. Both routes can end
 * in Unreadable, which looks at the path again to find the cause.
 */
#include "TorrentFileProblem.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString Unreadable(const QString& path)
{
    const QFileInfo info(path);
    // The tests go from the path to the content, and the first that fits decides: a missing file
    // would also fail to open, and would then be reported as a matter of permissions.
    if (!info.exists())
        return QStringLiteral("%1 does not exist: check the path (a service takes it from QUILLFEN_SEED_TORRENT in "
                              "its configuration file)")
            .arg(path);
    if (info.isDir()) return QStringLiteral("%1 is a folder: give the payload's .torrent file").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read (%2): check its permissions; a service runs as a user of its own, "
                              "which needs the file readable by all (chmod 644)")
            .arg(path, file.errorString());
    if (file.size() == 0)
        return QStringLiteral("%1 is empty: copy the torrent that `quillfen-publish make-torrent` wrote").arg(path);
    // Reached when the file opens here and has content although the engine reported it unreadable.
    return QStringLiteral("%1 cannot be read: check the file and its folder").arg(path);
}
}  // namespace

QString TorrentFileProblem(const QString& path, const EngineError& error)
{
    const QFileInfo file(path);
    // An empty file is caught before the switch, so a 0-byte file reported as TorrentCorrupt is
    // called empty, not damaged.
    if (!file.isFile() || file.size() == 0) return Unreadable(path);
    switch (error.kind) {
    case EngineError::Kind::TorrentUnreadable: return Unreadable(path);
    case EngineError::Kind::TorrentCorrupt:
        return QStringLiteral("%1 is not a torrent file (not valid bencoding): it is damaged or another kind of "
                              "file; copy the torrent that `quillfen-publish make-torrent` wrote")
            .arg(path);
    case EngineError::Kind::TorrentInvalid:
        return QStringLiteral("%1 is not a torrent the BitTorrent library accepts (%2): make it again with "
                              "`quillfen-publish make-torrent`")
            .arg(path, error.libraryText);
    default: break;
    }
    const QString why = error.libraryText.isEmpty() ? QStringLiteral("the BitTorrent library gives no reason")
                                                    : error.libraryText;
    // Both %1 take the path. Passing path and reason in one arg call keeps a "%2" inside a file
    // name from being replaced.
    return QStringLiteral("%1 cannot be added (%2): check the file with `quillfen-publish info-hash %1`").arg(path, why);
}
