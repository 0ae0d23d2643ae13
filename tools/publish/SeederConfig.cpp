#include "SeederConfig.h"

#include "Identity.h"

namespace {
bool IsLoopback(const QString& address)
{
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
           address == QLatin1String("localhost");
}
}  // namespace

// On loopback the seeder talks to nothing beyond this machine: no DHT, port
// mapping or local discovery. Elsewhere it is a full member of the swarm,
// with the session of the production build listening on the given address.
SessionConfig SeederConfig(const QString& address, int port, bool portGiven)
{
    const int firstPort = portGiven ? port : kFirstListenPort;
    const int furtherPorts = portGiven ? 0 : kFurtherListenPorts;
    if (IsLoopback(address)) {
        SessionConfig config = MakeLoopbackConfig(address, firstPort);
        config.maxRetryPortBind = furtherPorts;
        config.keepFilesOpenForReads = true;
        return config;
    }
    SessionConfig config = MakeSessionConfig(SessionProfile::Production, Identity::DhtNode(), Identity::DhtRouters());
    const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    config.listenInterfaces = QStringLiteral("%1:%2").arg(host).arg(firstPort);
    config.maxRetryPortBind = furtherPorts;
    if (address != QLatin1String("0.0.0.0") && address != QLatin1String("::")) config.outgoingInterfaces = address;
    config.keepFilesOpenForReads = true;  // a seed server's CPU per GiB sent (bench/server/server.sh)
    return config;
}
