#pragma once

#include <QString>

// Isolation for tests that need ports or mounts of their own. Call these at
// the very start of main(), before QCoreApplication or any other thread
// exists: a namespace entered later would hold the calling thread only.
// Both need root (or root in a user namespace); on failure they return false
// with 'why' set and change nothing, and the test should skip what needs them.

// A network namespace of the process's own with only loopback up: ports that
// no other test (running in parallel) can take, fixed ports included.
bool EnterPrivateNetwork(QString* why);

// A mount namespace of the process's own, with nothing shared back to the
// parent: filesystems mounted by the test vanish with the process.
bool EnterPrivateMounts(QString* why);

// This test executable's path, for starting it again (peers of a swarm in
// namespaces of their own). Read before the first namespace is entered:
// once the mounts are unshared, /proc/self/exe of a process inside a chroot
// names the file as seen from outside the chroot, and Qt's
// applicationFilePath() comes back empty.
QString OwnExecutable();

// Mounts 'file' over 'target' (inside a private mount namespace): a test's own
// /etc/hosts, say. A target that the system lacks (a minimal root has no
// /etc/hosts) is made first, empty, in a layer over its folder that only this
// mount namespace sees.
bool BindFileOver(const QString& file, const QString& target, QString* why);

// Mounts a tmpfs of 'bytes' at 'folder' (inside a private mount namespace).
bool MountSmallDisk(const QString& folder, qint64 bytes, QString* why);
bool UnmountSmallDisk(const QString& folder);
// Mounts an empty read-only tmpfs at 'folder' (inside a private mount
// namespace): a folder that nobody, root included, can write into.
// UnmountSmallDisk() takes it away again.
bool MountReadOnlyDisk(const QString& folder, QString* why);
