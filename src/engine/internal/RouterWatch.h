#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// Finds out that this side is behind a router that rewrites its address,
// and turns outgoing uTP on from then: players behind routers reach each
// other only over uTP (through openings their own packets made, hole
// punching among them), while with an address of its own a player stays on
// TCP. A peer says in its extension handshake at which address it sees this
// side ("yourip"); behind a router that is not the address the connection
// left from.
//
// Behind a router two players meet only if each sends to the other while
// the other's packets can still come back through its router (a router
// lets in, for a while, what answers a packet that left it). The library
// tries a peer over uTP once and falls back to TCP for good, and a player
// that started first may not know a later one for a minute. So, from then
// on, the watch asks the trackers again shortly, and every few seconds
// names each peer a torrent knows to it again as one that speaks uTP: the
// library tries it over uTP again when its turn comes, and greets it (a
// packet from this side's port) each time, which keeps this side's router
// open to it.
//
// The decision is IPv4's: IPv6 is not translated (a player has an address of
// its own there, behind its router's firewall), so what a peer reached over
// IPv6 sees says nothing of a router, and finding an IPv4 router changes
// nothing for the IPv6 peers: their TCP attempts are left alone and they are
// not named again. (Outgoing uTP, a session-wide setting, is on for them too
// from then: a uTP attempt first, TCP after it as before.)
//
// Everything here runs on the library's network thread.

#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/pex_flags.hpp>
#include <libtorrent/session_handle.hpp>
#include <libtorrent/time.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/socket.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CRouterWatch final : public libtorrent::plugin, public std::enable_shared_from_this<CRouterWatch> {
public:
    // Told once, with the address the peer sees and the connection's own.
    using Sighted = std::function<void(const std::string& seenAt, const std::string& localAddress)>;

    explicit CRouterWatch(Sighted sighted);

    feature_flags_t implemented_features() override { return tick_feature; }
    void added(const libtorrent::session_handle& session) override { m_session = session; }
    std::shared_ptr<libtorrent::torrent_plugin> new_torrent(const libtorrent::torrent_handle& handle,
                                                            libtorrent::client_data_t data) override;
    void on_tick() override;

    // The machine's addresses changed (any thread): a tick after the next
    // one sees it, the decision is made again from the peers' next
    // handshakes, and the peers each torrent knows are named to it again,
    // those of the families that have an address now.
    void NetworkChanged(bool ipv4, bool ipv6);

    // A connection of one of the torrents, kept to be looked at once this
    // side turns out to be behind a router.
    void Track(const libtorrent::peer_connection_handle& peer);
    // What a peer's handshake says of this side's address, checked against
    // the connection's local address.
    void Compare(const libtorrent::peer_connection_handle& peer, const libtorrent::bdecode_node& handshake);

    // The peers one torrent was told of, with where they came from.
    struct KnownPeers {
        libtorrent::torrent_handle torrent;
        std::vector<std::pair<libtorrent::tcp::endpoint, libtorrent::peer_source_flags_t>> peers;
        bool asked = false;  // the trackers were asked again
    };
    // Remembered for as long as the torrent's plugin lives.
    void Follow(const std::shared_ptr<KnownPeers>& known) { m_torrents.push_back(known); }

private:
    // Connections this side is still opening over TCP, to peers that may be
    // behind routers themselves and never answer: given up, to be tried
    // again over uTP shortly.
    void DropTcpAttempts();
    // Behind a router: the trackers asked again once per torrent, and the
    // known peers named again, see above.
    void KeepTrying();
    // After NetworkChanged: back to undecided, and the known peers named again.
    void Rejoin(bool ipv4, bool ipv6);

    Sighted m_sighted;
    libtorrent::session_handle m_session;
    std::vector<libtorrent::peer_connection_handle> m_connections;
    std::vector<std::weak_ptr<KnownPeers>> m_torrents;
    libtorrent::time_point m_lastNamed;
    bool m_behindRouter = false;
    bool m_dropPending = false;
    // Set by NetworkChanged: bit 0 IPv4 usable, bit 1 IPv6, bit 2 a change to handle.
    std::atomic<int> m_networkChanged{0};
    int m_rejoinNext = 0;  // a change seen at this tick, acted on at the next
};
