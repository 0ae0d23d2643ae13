#include "SessionConfig.h"

namespace {
SessionConfig CommonConfig()
{
    SessionConfig config;
    config.fingerprintCode = QStringLiteral("LT");
    config.versionMajor = 0;
    config.versionMinor = 14;
    config.versionRevision = 0;
    config.versionTag = 0;
    config.extensions = {QStringLiteral("ut_pex"), QStringLiteral("ut_metadata"), QStringLiteral("smart_ban")};
    config.listenInterfaces = QStringLiteral("0.0.0.0:%1").arg(kFirstListenPort);
    config.maxRetryPortBind = kFurtherListenPorts;
    config.enableUtp = true;
    config.preferTcp = true;
    return config;
}
}  // namespace

SessionConfig MakeSessionConfig(SessionProfile profile, const QString& dhtNode, const QStringList& dhtRouters)
{
    SessionConfig config = CommonConfig();
    config.enableDht = true;
    config.dhtNode = dhtNode;
    config.dhtRouters = dhtRouters;
    const bool production = profile == SessionProfile::Production;
    config.enableUpnp = production;
    config.enableNatPmp = production;
    config.enableLsd = production;
    // The sample's swarm is this machine alone, where uTP only costs time:
    // tried first against peers that speak TCP only, and slower than TCP on
    // a fast link (bench/run-all.sh). Production accepts uTP from peers that
    // open it but opens TCP itself: the library would otherwise try uTP first
    // on every new peer, which measured slower on loopback and on a
    // 200 Mbit/s link.
    config.enableUtp = production;
    config.outgoingUtp = false;
    return config;
}

SessionConfig MakeLoopbackConfig(const QString& address, int port)
{
    SessionConfig config = CommonConfig();
    config.listenInterfaces = QStringLiteral("%1:%2").arg(address).arg(port);
    config.maxRetryPortBind = 0;
    config.outgoingInterfaces = address;
    config.enableUtp = false;
    config.allowMultipleConnectionsPerIp = true;
    config.limitLocalPeers = true;
    return config;
}
