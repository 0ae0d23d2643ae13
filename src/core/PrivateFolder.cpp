/*
 * Finds a folder that belongs to the user alone and replaces files in it in one step. Off Windows,
 * Locate() tries its candidates in order, and IsPrivateStat() holds the single rule applied both
 * to a path and to an open folder. WriteFile() does not rely on an earlier check: it opens the
 * folder, checks that handle, then creates, fills and renames a file relative to it. On Windows
 * the temporary folder is taken as it is and QSaveFile does the replacing.
 */
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PrivateFolder {

#ifdef Q_OS_WIN

QString Locate() { return QDir::tempPath(); }

Result<void, QString> IsPrivate(const QString& folder)
{
    // The temporary folder lies in the user's profile, which the system keeps
    // to its user.
    if (QFileInfo(folder).isDir()) return {};
    return Fail(QStringLiteral("no such folder"));
}

Result<void, QString> WriteFile(const QString& folder, const QString& name, const QByteArray& data)
{
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return Fail(file.errorString());
    return {};
}

#else

namespace {

QByteArray NativePath(const QString& folder)
{
    // Without a trailing separator, so that a link is seen as a link.
    return QFile::encodeName(QDir::cleanPath(folder));
}

Result<void, QString> IsPrivateStat(const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return Fail(S_ISLNK(info.st_mode) ? QStringLiteral("is a link") : QStringLiteral("is not a folder"));
    if (info.st_uid != geteuid()) return Fail(QStringLiteral("belongs to another user (uid %1)").arg(info.st_uid));
    // The mask covers all group and other bits: 0700 leaves 0 and passes, while 0750 leaves 050
    // and is refused.
    if ((info.st_mode & 077) != 0) {
        return Fail(
            QStringLiteral("is open to other users (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    return {};
}

QString UserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system states no limit, hence the fallback size.
    QByteArray buffer(size > 0 ? int(size) : 16384, Qt::Uninitialized);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives return value 0 with 'found' null, so both are tested. The name
    // points into 'buffer' and must be copied out before that goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QFile::decodeName(found->pw_name);
    return QString::number(geteuid());
}

// 'folder' when it is private, after making it (mode 0700) if it is missing.
bool MakePrivate(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return false;
    const QByteArray path = NativePath(folder);
    // An existing entry is no error here, since it may be the folder from an earlier run; the
    // check below then refuses a link, a file or another user's folder.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivate(folder).IsOk();
}

}  // namespace

QString Locate()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && IsPrivate(runtime)) return QDir::cleanPath(runtime);

    const QString fallback = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
    if (MakePrivate(fallback)) return fallback;

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // mkpath() makes the missing parents, because the mkdir() in MakePrivate() creates only the
    // last level.
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        const QString own = QDir(cache).filePath(QStringLiteral("quillfen-runtime"));
        if (MakePrivate(own)) return own;
    }
    return QString();
}

Result<void, QString> IsPrivate(const QString& folder)
{
    struct stat info {};
    // lstat() describes a link itself, where stat() would report the folder it leads to.
    if (::lstat(NativePath(folder).constData(), &info) != 0) return Fail(qt_error_string(errno));
    return IsPrivateStat(info);
}

Result<void, QString> WriteFile(const QString& folder, const QString& name, const QByteArray& data)
{
    if (folder.isEmpty()) return Fail(QStringLiteral("no private folder of this user's own was found"));
    // Everything below goes through this handle, so the folder checked is the
    // folder written, whatever happens to its path meanwhile.
    const int dir = ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Fail(qt_error_string(errno));
    struct CloseDir {
        int fd;
        ~CloseDir() { ::close(fd); }
    } closeDir{dir};

    struct stat info {};
    if (::fstat(dir, &info) != 0) return Fail(qt_error_string(errno));
    if (const auto privacy = IsPrivateStat(info); !privacy)
        return Fail(QStringLiteral("the folder %1").arg(privacy.Reason()));

    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int file = -1;
    // O_EXCL refuses a name that already exists, even as a link; only that case earns another
    // random name, and any other error ends the write.
    for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
        temporary = '.' + target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        file = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno != EEXIST) return Fail(qt_error_string(errno));
    }
    if (file < 0) return Fail(qt_error_string(EEXIST));

    int code = 0;
    // write() may take only part of the data: if 6 of 10 bytes go, the next round offers the
    // remaining 4. An interrupted call is repeated, and empty data skips the loop, leaving an
    // empty file.
    for (qsizetype written = 0; written < data.size() && code == 0;) {
        const ssize_t n = ::write(file, data.constData() + written, size_t(data.size() - written));
        if (n > 0) {
            written += n;
        } else if (n == 0 || errno != EINTR) {
            code = n == 0 ? EIO : errno;
        }
    }
    // close() can report a late write error, so it counts as a failure unless an earlier error is
    // already kept.
    if (::close(file) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlinkat(dir, temporary.constData(), 0);
        return Fail(qt_error_string(code));
    }
    // Renaming replaces whatever 'name' is (a file, or a link, which is not
    // followed) in one step.
    if (::renameat(dir, temporary.constData(), dir, target.constData()) != 0) {
        // Saved first, because unlinkat() may overwrite errno.
        const int code = errno;
        ::unlinkat(dir, temporary.constData(), 0);
        return Fail(qt_error_string(code));
    }
    return {};
}

#endif

}  // namespace PrivateFolder
