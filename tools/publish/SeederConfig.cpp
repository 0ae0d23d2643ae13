#include "SeederConfig.h"

#include "Identity.h"

#include <algorithm>

namespace {
bool IsLoopback(const QString& address)
{
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
           address == QLatin1String("localhost");
}

// An IPv6 address in brackets, as a listening entry wants it.
QString Bracketed(const QString& address)
{
    return address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
}
}  // namespace

// Listening on loopback alone the seeder talks to nothing beyond this
// machine: no DHT, port mapping or local discovery. Elsewhere it is a full
// member of the swarm, with the session of the production build listening on
// each given address (IPv4 and IPv6 alike: the DHT, announces and peers on
// both families).
SessionConfig SeederConfig(const QStringList& addresses, int port, bool portGiven)
{
    const int firstPort = portGiven ? port : kFirstListenPort;
    const int furtherPorts = portGiven ? 0 : kFurtherListenPorts;
    const bool loopback = std::all_of(addresses.begin(), addresses.end(), IsLoopback);
    SessionConfig config =
        loopback ? MakeLoopbackConfig(addresses.value(0), firstPort)
                 : MakeSessionConfig(SessionProfile::Production, Identity::DhtNode(), Identity::DhtRouters(),
                                     Identity::DhtNodeIpv6());
    QStringList interfaces;
    for (const QString& address : addresses) interfaces << QStringLiteral("%1:%2").arg(Bracketed(address)).arg(firstPort);
    config.listenInterfaces = interfaces.join(QLatin1Char(','));
    config.maxRetryPortBind = furtherPorts;
    // Connections leave from the one address given; with several, or a
    // wildcard, the system picks the source address of each family.
    const bool wildcard = addresses.contains(QLatin1String("0.0.0.0")) || addresses.contains(QLatin1String("::"));
    config.outgoingInterfaces = addresses.size() == 1 && !wildcard ? addresses.first() : QString();
    return config;
}

SeedingConfig SeederSeeding(int offersPerPeer)
{
    SeedingConfig seeding;
    // Blocks sent through files kept open: a seed server's CPU per GiB sent
    // (bench/server/server.sh).
    seeding.keepFilesOpenForReads = true;
    // Each peer is shown a few pieces at a time (--offers).
    seeding.seedOffersPerPeer = offersPerPeer;
    return seeding;
}
