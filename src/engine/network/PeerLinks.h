#pragma once

#include <QtGlobal>

// How the payload travelled so far, by the kind of connection it came and
// went over: what shows whether players behind routers reached each other
// (uTP, hole punching, connections they accepted) or fetched from the seeds
// alone. Counted from the connections seen at each GetPeerLinks() call; the
// bytes a connection carried after the last call before it closed are not in.
struct PeerLinkTally {
    struct Kind {
        int links = 0;        // distinct connections seen (peer address, port and kind)
        qint64 received = 0;  // payload bytes received over them
        qint64 sent = 0;      // payload bytes sent over them
    };
    Kind tcpOutgoing;  // TCP, opened by this side
    Kind tcpIncoming;  // TCP, accepted from the peer
    Kind utpOutgoing;  // uTP, opened by this side
    Kind utpIncoming;  // uTP, accepted from the peer
    // Connections made after a third peer introduced the two sides (the
    // holepunch extension); counted in their kind above as well.
    Kind holepunched;
};
