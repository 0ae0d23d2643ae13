#include "StoppedReason.h"

#include "TextConvert.h"

#include <QStorageInfo>

#include <boost/system/error_code.hpp>

namespace errc = boost::system::errc;

namespace {
QString DiskFull() { return QString::fromUtf8(u8"磁盘空间不足"); }
}  // namespace

QString StoppedReason(const libtorrent::error_code& error, const QString& saveFolder, qint64 bytesStillNeeded)
{
    // Compared as portable conditions, so that the system's own codes for a
    // full disk or a refused write (errno values, Windows error numbers) match.
    if (error == errc::no_space_on_device || error == errc::file_too_large) return DiskFull();
#ifdef EDQUOT
    if (error.default_error_condition() == boost::system::error_condition(EDQUOT, boost::system::generic_category()))
        return DiskFull();
#endif
    if (error == errc::permission_denied || error == errc::operation_not_permitted ||
        error == errc::read_only_file_system)
        return QString::fromUtf8(u8"没有写入权限");
    const QStorageInfo disk(saveFolder);
    if (disk.isValid() && bytesStillNeeded > 0 && disk.bytesAvailable() < bytesStillNeeded) return DiskFull();
    return NarrowToWide(error.message());
}
