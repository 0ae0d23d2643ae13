/*
 * Returns a fixed path; its ":/" prefix addresses resources built into the binary.
 */
#include "PayloadTorrentPath.h"

namespace ProgramResources {

QString TorrentResourcePath() { return QStringLiteral(":/TORRENT/130"); }

}  // namespace ProgramResources
