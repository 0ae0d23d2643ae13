/*
 * Turns the build's identity macros into Qt strings behind plain functions, which keep no state
 * and can be called in any order.
 */
#include "Identity.h"

#include "BuildIdentity.h"
#include "Utf8Text.h"

namespace Identity {

// The macro is used as a condition, so zero selects Sample.
Profile BuildProfile() { return QUILLFEN_BUILD_PROFILE_IS_PRODUCTION ? Profile::Production : Profile::Sample; }
// QStringLiteral builds its data at compile time, so the macro must expand to a string literal.
QString PayloadDigest() { return QStringLiteral(QUILLFEN_BUILD_PAYLOAD_DIGEST); }
QString InstallerName() { return Utf8(QUILLFEN_BUILD_INSTALLER_NAME); }
QString WindowTitle() { return Utf8(QUILLFEN_BUILD_WINDOW_TITLE); }
QString NewsUrl() { return QStringLiteral(QUILLFEN_BUILD_NEWS_URL); }
QString RegistryKey() { return Utf8(QUILLFEN_BUILD_REGISTRY_KEY); }
QString DhtNode() { return QStringLiteral(QUILLFEN_BUILD_DHT_NODE); }
QString DhtNodeIpv6() { return QStringLiteral(QUILLFEN_BUILD_DHT_NODE_IPV6); }
QStringList DhtRouters()
{
    return {QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_1), QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_2),
            QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_3)};
}
QString ExtractedTorrentName() { return QStringLiteral("seed.dat"); }

}  // namespace Identity
