/*
 * Turns a library error code into the engine's own error: a kind, the path and the library's
 * message as text. The code alone decides the kind where it can; free disk space is consulted only
 * for codes it leaves as Other.
 */
#include "LibraryError.h"

#include "TextConvert.h"

#include <QStorageInfo>

#include <boost/system/error_code.hpp>

namespace errc = boost::system::errc;

namespace {
EngineError::Kind KindOf(const libtorrent::error_code& error)
{
    // Compared as portable conditions, so that the system's own codes (errno
    // values, Windows error numbers) match.
    if (error == errc::no_space_on_device || error == errc::file_too_large) return EngineError::Kind::DiskFull;
#ifdef EDQUOT
    // Boost's errc has no name for an exceeded quota, so the raw errno value is compared, where
    // the platform defines it.
    if (error.default_error_condition() == boost::system::error_condition(EDQUOT, boost::system::generic_category()))
        return EngineError::Kind::DiskFull;
#endif
    if (error == errc::permission_denied || error == errc::operation_not_permitted ||
        error == errc::read_only_file_system)
        return EngineError::Kind::NoPermission;
    if (error == errc::no_such_file_or_directory) return EngineError::Kind::FileMissing;
    if (error == errc::file_exists) return EngineError::Kind::FileExists;
    return EngineError::Kind::Other;
}
}  // namespace

EngineError ErrorFromLibrary(const libtorrent::error_code& error, const QString& path, const QString& saveFolder,
                             qint64 bytesStillNeeded)
{
    EngineError result{KindOf(error), path, NarrowToWide(error.message())};
    // An unspecific failure counts as a full disk if less is free than still needed: 1 GiB free
    // for 3 GiB becomes DiskFull, exactly 3 GiB stays Other.
    if (result.kind == EngineError::Kind::Other && !saveFolder.isEmpty() && bytesStillNeeded > 0) {
        const QStorageInfo disk(saveFolder);
        if (disk.isValid() && disk.bytesAvailable() < bytesStillNeeded) result.kind = EngineError::Kind::DiskFull;
    }
    return result;
}
