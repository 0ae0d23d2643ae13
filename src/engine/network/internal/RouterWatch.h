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
// Each family is decided on its own. IPv6 is not translated (a player has an
// address of its own there, behind its router's firewall), so what a peer
// reached over IPv6 sees says nothing of a router; a firewall drops what this
// side did not ask for without a word. So IPv6 is decided by silence: a TCP
// connection this side opened to an IPv6 peer got no answer at all within a
// few seconds (no reset, nothing) while no IPv6 peer has ever connected to
// this side. (A torrent that knows IPv6 peers and was reached by none asks
// its trackers again early, to learn the peers that came after it.) Then
// this side and that peer are both likely behind firewalls, and the peers
// meet only over uTP, each greeting the other: from then on the IPv6 peers
// are named again over uTP, as the IPv4 ones are behind a router. A player
// reachable on IPv6 (a peer connected to it) never decides so, and one whose
// peers all answer has nothing to decide: the flat crowd stays on TCP.
// Finding an IPv6 firewall changes nothing for the IPv4 peers. Finding an
// IPv4 router decides IPv6 as well: the router's link carries both
// families, and what this side opens over IPv6 goes over uTP from then on
// (TCP through a home link's short queue loses a fifth to a third of what it
// sends, uTP keeps the queue short). The TCP connections it opened over IPv6
// are made again over uTP, its TCP attempts under way there are given up to
// be made over uTP at once (behind a firewall they would never be made, and
// the silence that tells the firewall comes seconds later; a player behind
// a carrier's NAT meets the other players over IPv6 alone), and the IPv6
// peers are named again over uTP, as behind a firewall. The same holds
// for the IPv4 TCP connections this side opened through its router before it
// knew of it (to peers with addresses of their own): each is made again over
// uTP once the peer wants pieces from this side, so that what this side sends
// leaves over uTP alone (the connection to a seed server, which only sends,
// stays), and uTP aims at a queue of 20 ms instead of the library's 100 ms,
// which a home router's upload queue never holds. (Outgoing uTP, a
// session-wide setting, is on for both families from the first decision: a
// uTP attempt first, TCP after it as before; and the library tries a peer
// again 5 s after a connection that ended without a failure instead of a
// minute, 1 s for the first 10 s after each decision.)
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
    // Told once, with the IPv6 peer that did not answer.
    using Firewalled = std::function<void(const std::string& silentPeer)>;

    // Whether the watch sets what uTP aims at behind an IPv4 router, or
    // leaves it as the session has it (a setting given by name).
    enum class UtpTarget { AimLowBehindRouter, AsConfigured };

    CRouterWatch(Sighted sighted, Firewalled firewalled, UtpTarget utpTarget = UtpTarget::AimLowBehindRouter);

    enum Family { Ipv4, Ipv6 };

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
        bool asked[2] = {false, false};  // the trackers were asked again, by family
        libtorrent::time_point firstIpv6Peer;  // when the torrent heard of one
        bool askedUnreached = false;  // ... and asked again, no IPv6 peer having connected
    };
    // Remembered for as long as the torrent's plugin lives.
    void Follow(const std::shared_ptr<KnownPeers>& known) { m_torrents.push_back(known); }

private:
    // What was found of one family.
    struct FamilyState {
        bool decided = false;     // behind a router (IPv4) or a firewall (IPv6)
        bool dropPending = false;  // its TCP attempts are given up at the next tick
        libtorrent::time_point lastNamed;
    };

    // Each second until IPv6 is decided, or a peer connected over it: the
    // trackers asked again once per torrent a while after it heard of IPv6
    // peers, and IPv6 decided when a TCP attempt stays unanswered, see above.
    void WatchIpv6Silence();
    // Outgoing uTP on (at the first decision), and the family's peers tried
    // over uTP from the next tick.
    void Decide(Family family);
    // Whether the family's decision is still to come, or to be carried out
    // at the next tick.
    bool Undecided(Family family) const { return !m_families[family].decided || m_families[family].dropPending; }
    // Connections this side is still opening over TCP to peers of the
    // family, that may be behind routers themselves and never answer: given
    // up, to be tried again over uTP shortly.
    void DropTcpAttempts(Family family);
    // The IPv6 TCP connections this side was still opening when an IPv4
    // router was found: each is made again over uTP once it is made (or
    // left alone once it has failed), like those made already.
    void MoveOpenedToUtp();
    // Behind an IPv4 router: each TCP connection this side opened through it
    // is made again over uTP once the peer wants pieces from this side, so
    // that what this side sends through the router's link goes over uTP
    // alone and the link's short queue stays short.
    void MoveCrossingTcpToUtp();
    // Behind a router or firewall: the trackers asked again once per torrent,
    // and the known peers of the family named again, see above.
    void KeepTrying(Family family);
    // After NetworkChanged: both families back to undecided, and the known
    // peers named again.
    void Rejoin(bool ipv4, bool ipv6);

    Sighted m_sighted;
    Firewalled m_firewalled;
    UtpTarget m_utpTarget;
    libtorrent::session_handle m_session;
    std::vector<libtorrent::peer_connection_handle> m_connections;
    std::vector<libtorrent::peer_connection_handle> m_movingToUtp;  // see MoveOpenedToUtp
    // IPv4 TCP connections this side opened through its router (see
    // MoveCrossingTcpToUtp), and the peers they went to: each moved once, so
    // a peer that takes TCP again (its uTP attempt failed) keeps it.
    std::vector<libtorrent::peer_connection_handle> m_crossingTcp;
    std::vector<libtorrent::tcp::endpoint> m_movedOnce;
    std::vector<std::weak_ptr<KnownPeers>> m_torrents;
    FamilyState m_families[2];
    // TCP connections to IPv6 peers being opened, since when.
    std::vector<std::pair<libtorrent::peer_connection_handle, libtorrent::time_point>> m_ipv6Attempts;
    bool m_reachedOverIpv6 = false;  // an IPv6 peer connected to this side
    // Until when the library tries peers again after a second instead of
    // five (since the last decision); none once that is over.
    libtorrent::time_point m_quickReconnectUntil;
    // Set by NetworkChanged: bit 0 IPv4 usable, bit 1 IPv6, bit 2 a change to handle.
    std::atomic<int> m_networkChanged{0};
    int m_rejoinNext = 0;  // a change seen at this tick, acted on at the next
};
