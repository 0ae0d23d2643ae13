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

SessionConfig MakeSessionConfig(SessionProfile profile, const QString& dhtNode, const QStringList& dhtRouters,
                                const QString& dhtNodeIpv6)
{
    SessionConfig config = CommonConfig();
    config.enableDht = true;
    config.dhtNode = dhtNode;
    config.dhtRouters = dhtRouters;
    const bool production = profile == SessionProfile::Production;
    // Carrier networks hand out IPv6 by default: a player behind carrier NAT
    // on IPv4 usually has an address of its own there, behind the home
    // router's firewall. The library announces to the trackers from each
    // listening socket and runs one DHT node on each (IPv6 DHT included).
    if (production) {
        config.listenInterfaces = QStringLiteral("0.0.0.0:%1,[::]:%1").arg(kFirstListenPort);
        config.dhtNodeIpv6 = dhtNodeIpv6;
    }
    // A player's network changes under it (a link dropped, an address
    // renewed, an IPv6 prefix rotated); the sample's is loopback alone.
    config.followAddressChanges = production;
    config.enableUpnp = production;
    config.enableNatPmp = production;
    config.enableLsd = production;
    // The sample's swarm is this machine alone, where uTP only costs time:
    // tried first against peers that speak TCP only, and slower than TCP on
    // a fast link (bench/run-all.sh). Production accepts uTP, and opens it
    // too once it finds itself behind a router, TCP preferred in sharing the
    // link: players behind home routers without forwarded ports reach each
    // other only over uTP, through openings their own UDP packets made (hole
    // punching among them, which the library does over uTP alone); over TCP
    // alone such a crowd falls back to fetching everything from the seeds
    // (bench/crowd/crowd.sh --topology nat). A player with an address of
    // its own stays on TCP, which the library otherwise drops for uTP tried
    // first with every peer: twice the CPU, and slower on a fast link.
    config.enableUtp = production;
    config.outgoingUtp = production ? SessionConfig::OutgoingUtp::BehindRouter : SessionConfig::OutgoingUtp::Never;
    // The machines of a café (or of one carrier address) are several players
    // on one address: a seeder that took one connection from that address
    // fed the whole café through it, 106 s against 41-44 s for a café of 16
    // when it takes them all, with no more than one payload through the
    // café's link either way (bench/crowd/crowd.sh --topology cafe).
    config.allowMultipleConnectionsPerIp = production;
    return config;
}

SessionConfig MakeLoopbackConfig(const QString& address, int port)
{
    SessionConfig config = CommonConfig();
    // An IPv6 address goes in brackets ("[fd00::2]:0").
    const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    config.listenInterfaces = QStringLiteral("%1:%2").arg(host).arg(port);
    config.maxRetryPortBind = 0;
    config.outgoingInterfaces = address;
    config.enableUtp = false;
    config.allowMultipleConnectionsPerIp = true;
    config.limitLocalPeers = true;
    return config;
}
