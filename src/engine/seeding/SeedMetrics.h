#pragma once

#include <QtGlobal>

// What a seed server tells its operator about its payload and its swarm, in
// plain numbers. The counters grow from the moment the engine was asked to
// count them (CSeedEngine::CountSeedMetrics) and never go back.
struct SeedMetrics {
    qint64 uploadedBytes = 0;  // payload bytes sent to peers in this session
    int uploadRate = 0;        // bytes per second sent now (payload and protocol)
    // Connected BitTorrent peers by the transport they use, and those of them
    // whose connection was made through a hole punch.
    int tcpPeers = 0;
    int utpPeers = 0;
    // Of these, the peers connected over IPv6 (the rest over IPv4).
    int ipv6TcpPeers = 0;
    int ipv6UtpPeers = 0;
    int holePunchedPeers = 0;
    // Copies of the payload among the connected peers: how many of them hold
    // the rarest piece, plus the share of pieces that more of them hold.
    double distributedCopies = 0;
    // Blocks sent (one BitTorrent piece message each, up to 16 KiB): how
    // much of the payload the peers asked for and got, in requests.
    qint64 blocksServed = 0;
    int bannedPeers = 0;       // peers banned for sending data that failed its hash
    int webSeeds = 0;          // HTTP copies of the payload the torrent still uses
    qint64 announcesOk = 0;    // tracker announces answered
    qint64 announcesFailed = 0;  // tracker announces that failed or were refused
    double payloadComplete = 0;  // share of the payload's bytes the seeder holds and has checked, 0..1
    int uploadLimit = 0;         // bytes per second it may send at most; 0: no limit
};
