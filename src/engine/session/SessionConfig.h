#pragma once

#include <QString>
#include <QStringList>


// Everything the BitTorrent session is created with, as plain data, so that
// the settings of each profile can be read and checked without a session.
struct SessionConfig {
    // Client fingerprint: code and version major.minor.revision.tag.
    QString fingerprintCode;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionRevision = 0;
    int versionTag = 0;

    // Torrent extensions in the order they are added: "ut_pex", "ut_metadata", "smart_ban".
    QStringList extensions;

    bool enableUpnp = false;
    bool enableNatPmp = false;
    bool enableLsd = false;
    bool enableDht = false;
    QString dhtNode;         // "address:port", added as a node (pinged, then kept)
    QString dhtNodeIpv6;     // "[address]:port", the same for the IPv6 DHT; empty = none
    QStringList dhtRouters;  // "host:port" bootstrap routers, in order

    // "address:port" entries separated by commas; "0.0.0.0:9881" = all IPv4
    // interfaces starting at 9881, "[::]:9881" the same on IPv6. Each entry
    // starts at its own port and retries on its own.
    QString listenInterfaces;
    // How many further ports each entry tries when its first cannot be opened (8: 9882..9889).
    int maxRetryPortBind = 0;
    // Local address for outgoing connections; empty = the system's choice.
    QString outgoingInterfaces;

    // Follow the machine's address changes (a link dropped and back, a new
    // address, a family appearing or gone): listen and announce on the new
    // addresses, reconnect to the peers known, decide again whether this
    // side is behind a router. For a session that listens on every
    // interface of a machine whose network changes.
    bool followAddressChanges = false;

    // Transport: when false, uTP is off and peers speak TCP only.
    bool enableUtp = true;
    // With uTP on: when the connections this side opens may use uTP (uTP
    // from peers that open it is always accepted).
    enum class OutgoingUtp {
        Never,
        // Once a peer sees this side at another address than its own, that
        // is, behind a router that rewrites addresses. Until then TCP only.
        BehindRouter,
        Always,
    };
    OutgoingUtp outgoingUtp = OutgoingUtp::Always;
    // Mixed uTP/TCP: when true, TCP is preferred (uTP is not throttled against TCP).
    bool preferTcp = true;

    // Peers on the same address are refused unless this is set (loopback swarms
    // in tests; the machines of a café behind one address in production).
    bool allowMultipleConnectionsPerIp = false;

    // By default peers on the local network are exempt from the rate limits;
    // when set, they count against them like every other peer.
    bool limitLocalPeers = false;

    // A download stopped on a disk error (disk full, no permission) is tried
    // again after this many seconds, as long as the error lasts.
    int diskRetrySeconds = 30;

    // Further settings of the library by its own names, "name=value" (a
    // number, true or false, or text), applied after everything above: for
    // benchmarks that compare one setting side by side. Empty in the program.
    QStringList librarySettings;
};

enum class SessionProfile { Sample, Production };

// The program's ports: the first free one of 9881-9889.
constexpr int kFirstListenPort = 9881;
constexpr int kFurtherListenPorts = 8;

// The session of the program: production joins the DHT through 'dhtNode',
// 'dhtNodeIpv6' (optional) and 'dhtRouters', maps its port, finds players on
// its LAN, listens on 9881-9889 of every IPv4 and every IPv6 interface
// (announcing to trackers and running the DHT over both), accepts uTP and
// TCP, opens TCP until it finds itself behind an IPv4 router and uTP as well
// from then on, and takes several connections from one address; the sample
// profile does the same on IPv4 alone, with no port mapping and no local
// discovery, over TCP only, one connection an address.
SessionConfig MakeSessionConfig(SessionProfile profile, const QString& dhtNode, const QStringList& dhtRouters,
                                const QString& dhtNodeIpv6 = QString());

// A session that stays on one address (IPv4 or IPv6): no UPnP, NAT-PMP, LSD or DHT,
// listening on 'address':'port' (0 = any free port), TCP only, the rate
// limits applying to loopback peers too. For tests, benchmarks and the
// headless seeder.
SessionConfig MakeLoopbackConfig(const QString& address, int port = 0);
