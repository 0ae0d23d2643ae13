#pragma once

#include <QString>
#include <QStringList>

// The build's identity: everything that ties this executable to one payload
// and one publisher. Fixed at build time (see cmake/QuillfenIdentity.cmake).
namespace Identity {

enum class Profile { Sample, Production };

Profile BuildProfile();
QString PayloadDigest();      // 32 lowercase hex digits
QString InstallerName();      // equals the payload torrent's name
QString WindowTitle();
QString NewsUrl();
QString RegistryKey();        // publisher key word of the stored settings
QString DhtNode();            // "address:port"
QString DhtNodeIpv6();        // "[address]:port", or empty
QStringList DhtRouters();     // three "host:port"
QString ExtractedTorrentName();  // "seed.dat"

}  // namespace Identity
