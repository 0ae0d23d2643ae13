#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "PeerLinks.h"

#include <libtorrent/peer_info.hpp>

#include <map>
#include <string>
#include <vector>

// Adds up the payload each connection carried, by kind, across the
// library's successive lists of connected peers. A connection is known by
// its peer's address, port and kind; when its counters go back (the same
// peer connected again) what it carried before is kept.
class CPeerLinkCount {
public:
    void Update(const std::vector<libtorrent::peer_info>& peers);
    PeerLinkTally Tally() const;

private:
    struct Seen {
        int kind = 0;
        bool holepunched = false;
        qint64 receivedBefore = 0;
        qint64 sentBefore = 0;
        qint64 received = 0;
        qint64 sent = 0;
    };
    std::map<std::string, Seen> m_seen;
};
