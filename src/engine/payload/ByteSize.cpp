/*
 * Divides by the largest power of 1024 reached, so 1536 gives 1.5KB, while 1048575, just under the
 * next threshold, gives 1024.0KB.
 */
#include "ByteSize.h"

QString FormatByteSize(double bytes)
{
    const char* unit = "B";
    double value = bytes;
    if (bytes >= 1073741824.0) {
        value = bytes / 1073741824.0;
        unit = "GB";
    } else if (bytes >= 1048576.0) {
        value = bytes / 1048576.0;
        unit = "MB";
    } else if (bytes >= 1024.0) {
        value = bytes / 1024.0;
        unit = "KB";
    }
    return QString::asprintf("%4.1f%s", value, unit);
}
