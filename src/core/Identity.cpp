#include "Identity.h"

#include "BuildIdentity.h"

namespace Identity {

namespace {
QString FromUtf8(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }
}  // namespace

Profile BuildProfile() { return QUILLFEN_BUILD_PROFILE_IS_PRODUCTION ? Profile::Production : Profile::Sample; }
QString PayloadDigest() { return QStringLiteral(QUILLFEN_BUILD_PAYLOAD_DIGEST); }
QString InstallerName() { return FromUtf8(QUILLFEN_BUILD_INSTALLER_NAME); }
QString WindowTitle() { return FromUtf8(QUILLFEN_BUILD_WINDOW_TITLE); }
QString NewsUrl() { return QStringLiteral(QUILLFEN_BUILD_NEWS_URL); }
QString RegistryKey() { return FromUtf8(QUILLFEN_BUILD_REGISTRY_KEY); }
QString DhtNode() { return QStringLiteral(QUILLFEN_BUILD_DHT_NODE); }
QStringList DhtRouters()
{
    return {QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_1), QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_2),
            QStringLiteral(QUILLFEN_BUILD_DHT_ROUTER_3)};
}
QString ExtractedTorrentName() { return QStringLiteral("seed.dat"); }

}  // namespace Identity
