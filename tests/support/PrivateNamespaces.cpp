/*
 * Moves the calling process into network and mount namespaces of its own through unshare, and
 * mounts small filesystems or single files there. Both Enter functions first record the path of
 * the executable, which can no longer be read reliably afterwards. The mounting functions do not
 * check where they run: EnterPrivateMounts has to succeed first, or they would act on the mounts
 * the process shares with the system. Outside Linux the same functions exist but report failure,
 * except for OwnExecutable.
 */
#include "PrivateNamespaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef __linux__

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Set by the first call of Enter*(), before anything is unshared.
QString g_ownExecutable;

// Only the first successful reading is kept, so a second Enter call does not replace it with what
// the link says after unsharing. An empty result makes OwnExecutable fall back to Qt's path.
void RememberOwnExecutable()
{
    if (g_ownExecutable.isEmpty()) g_ownExecutable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Reads errno, so it has to be called right after the failing call, before anything else can
// change it.
QString SystemError(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

// A new network namespace starts with its loopback interface down, and 127.0.0.x cannot be used
// until it is up. The socket carries no traffic; it is only the handle that the interface ioctls
// need.
bool BringLoopbackUp(QString* why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = SystemError("socket");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP keeps the others.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // The message is built before the socket is closed, since close() may overwrite errno.
    if (!ok && why) *why = SystemError("bringing lo up");
    ::close(fd);
    return ok;
}
}  // namespace

bool EnterPrivateNetwork(QString* why)
{
    RememberOwnExecutable();
    if (::unshare(CLONE_NEWNET) != 0) {
        if (why) *why = SystemError("unshare(CLONE_NEWNET)");
        return false;
    }
    return BringLoopbackUp(why);
}

bool EnterPrivateMounts(QString* why)
{
    RememberOwnExecutable();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (why) *why = SystemError("unshare(CLONE_NEWNS)");
        return false;
    }
    // The new namespace starts with copies of the parent's mounts, and those marked shared would
    // still pass later mounts back. MS_REC makes every mount below / private as well.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (why) *why = SystemError("making / private");
        return false;
    }
    return true;
}

QString OwnExecutable() { return g_ownExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : g_ownExecutable; }

bool MountSmallDisk(const QString& folder, qint64 bytes, QString* why)
{
    // For 1048576 bytes this gives "size=1048576,mode=0755"; writes beyond the size fail as on a
    // full disk.
    const QByteArray options = QByteArray("size=") + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        if (why) *why = SystemError("mounting a tmpfs");
        return false;
    }
    return true;
}

namespace {
// Makes an empty 'target' where the system has none (a minimal Debian root
// has no /etc/hosts): its folder gets a layer of this mount namespace's own
// (overlayfs, written to a tmpfs), so the file appears there alone and
// nothing is written into the folder below. The layer goes with the
// namespace.
bool MakeMountPoint(const QString& target, QString* why)
{
    const QFileInfo info(target);
    if (info.exists()) return true;
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // mkdtemp replaces the six X in place, so this buffer holds the real folder name afterwards.
    QByteArray scratch = QFile::encodeName(QDir::tempPath()) + "/quillfen-layer.XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        if (why) *why = SystemError("making a folder for a layer");
        return false;
    }
    // The error text is taken before the cleanup, whose calls may change errno. When nothing is
    // mounted yet, the unmount simply fails and the folder is still removed.
    const auto fail = [&](const char* what) {
        if (why) *why = SystemError(what) + QStringLiteral(" (to make %1, which this system lacks)").arg(target);
        ::umount2(scratch.constData(), MNT_DETACH);
        ::rmdir(scratch.constData());
        return false;
    };
    if (::mount("tmpfs", scratch.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
        return fail("mounting a tmpfs for a layer");
    // overlayfs wants its upper and work folders on the same filesystem, so both are made in the
    // one tmpfs.
    const QByteArray upper = scratch + "/upper", work = scratch + "/work";
    if (::mkdir(upper.constData(), 0755) != 0 || ::mkdir(work.constData(), 0755) != 0)
        return fail("making the layer's folders");
    // For /etc/hosts the lower folder is /etc, which is then also the mount point: its files stay
    // visible through the layer and new ones land in the upper folder.
    const QByteArray options = "lowerdir=" + folder + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", folder.constData(), "overlay", 0, options.constData()) != 0)
        return fail("mounting a layer over the folder");
    // The layer keeps its tmpfs; the scratch folder itself is not needed.
    ::umount2(scratch.constData(), MNT_DETACH);
    ::rmdir(scratch.constData());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why) *why = QStringLiteral("creating %1 in a layer: %2").arg(target, file.errorString());
        return false;
    }
    return true;
}
}  // namespace

// A bind mount needs an existing target, so MakeMountPoint comes first. The target then shows the
// same file: later writes in place are seen there, but replacing 'file' by a rename is not.
bool BindFileOver(const QString& file, const QString& target, QString* why)
{
    if (!MakeMountPoint(target, why)) return false;
    if (::mount(QFile::encodeName(file).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        if (why) *why = SystemError("bind-mounting a file");
        return false;
    }
    return true;
}

// MNT_DETACH takes the mount out of the tree at once, even while files on it are still open.
bool UnmountSmallDisk(const QString& folder) { return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0; }

bool MountReadOnlyDisk(const QString& folder, QString* why)
{
    // Permission bits would not stop root from writing, but a read-only mount does.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV,
                "size=1m,mode=0755") != 0) {
        if (why) *why = SystemError("mounting a read-only tmpfs");
        return false;
    }
    return true;
}

#else  // namespaces are Linux's own

namespace {
bool Unsupported(QString* why)
{
    if (why) *why = QStringLiteral("namespaces exist on Linux only");
    return false;
}
}  // namespace

bool EnterPrivateNetwork(QString* why) { return Unsupported(why); }
bool EnterPrivateMounts(QString* why) { return Unsupported(why); }
// No namespace is entered on these systems, so Qt's path stays correct; it needs a
// QCoreApplication to exist.
QString OwnExecutable() { return QCoreApplication::applicationFilePath(); }
bool MountSmallDisk(const QString&, qint64, QString* why) { return Unsupported(why); }
bool UnmountSmallDisk(const QString&) { return false; }
bool BindFileOver(const QString&, const QString&, QString* why) { return Unsupported(why); }
bool MountReadOnlyDisk(const QString&, QString* why) { return Unsupported(why); }

#endif
