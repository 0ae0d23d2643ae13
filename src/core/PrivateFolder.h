#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// The user's private folder: where the program keeps what no other user may
// read, replace or plant (the single-instance lock and socket, "seed.dat").
//
// On Windows it is the temporary folder, which is per user. Elsewhere it is
// the first of these that is a real folder (not a link) of the user's own
// that nobody else may enter:
//   1. $XDG_RUNTIME_DIR;
//   2. <temporary folder>/runtime-<user name>, made with mode 0700 if missing
//      (the folder Qt itself falls back to);
//   3. <cache folder>/quillfen-runtime under the home folder, made likewise.
// A folder that another user made, that is a link, or that others may reach
// is never used: the next candidate is.
namespace PrivateFolder {

// The folder, made if needed; empty when no candidate is private.
QString Locate();

// Succeeds when 'folder' itself (not a link to it) is a folder owned by this
// user that others can neither enter, list nor write; the reason says why not.
Result<void, QString> IsPrivate(const QString& folder);

// Writes 'data' into the private 'folder' under 'name': into a new file of
// its own first, which then replaces 'name'. A link planted at 'name' is
// replaced, never followed, and a failed write leaves the old file alone.
// Fails, with the reason, also when the folder is not private.
Result<void, QString> WriteFile(const QString& folder, const QString& name, const QByteArray& data);

}  // namespace PrivateFolder
