#include "StoppedReason.h"

#include "TextConvert.h"

#include <boost/system/error_code.hpp>

namespace errc = boost::system::errc;

QString StoppedReason(const libtorrent::error_code& error)
{
    // Compared as portable conditions, so that the system's own codes for a
    // full disk or a refused write (errno values, Windows error numbers) match.
    if (error == errc::no_space_on_device || error == errc::file_too_large)
        return QString::fromUtf8(u8"磁盘空间不足");
#ifdef EDQUOT
    if (error == boost::system::error_code(EDQUOT, boost::system::generic_category()).default_error_condition())
        return QString::fromUtf8(u8"磁盘空间不足");
#endif
    if (error == errc::permission_denied || error == errc::operation_not_permitted ||
        error == errc::read_only_file_system)
        return QString::fromUtf8(u8"没有写入权限");
    return NarrowToWide(error.message());
}
