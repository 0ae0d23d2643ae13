#include "RouterWatch.h"

#include <libtorrent/address.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/string_view.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace lt = libtorrent;

namespace {
// How often, behind a router, the peers a torrent knows are named to it
// again as peers that speak uTP.
constexpr int kRetrySecondsBehindRouter = 5;
// How long the library waits, behind a router, before it tries a peer again
// whose connection ended without a failure (for each failure that many
// seconds more; the library's default, a minute, would leave the players
// that the first attempts could not reach untried for most of a flash
// crowd).
constexpr int kReconnectSecondsBehindRouter = 5;
// The same for a while after each decision: the TCP attempts it gives up are
// made again over uTP a second later, while both sides of a pair are still
// greeting each other. Not for longer: a peer that keeps closing what this
// side opens (a seed server that takes one connection an address, from a
// café's machines behind one) is then tried every 5 s again, not every second.
constexpr int kQuickReconnectSeconds = 1;
constexpr int kQuickReconnectForSeconds = 10;
// How many peers of a torrent are remembered to be named again.
constexpr std::size_t kMostKnownPeers = 200;
// How many peers whose TCP connection moved to uTP are remembered.
constexpr std::size_t kMostMovedPeers = 1000;
// How long after the router was found the trackers are asked again: players
// that started at about the same time have announced themselves by then.
constexpr int kAskTrackersAfterSeconds = 5;
// How long a TCP connection to an IPv6 peer may stay unanswered before the
// peer counts as behind a firewall: a reachable host answers a connection
// (accepts or resets it) within a round trip, and by then the connection's
// first packet has gone out twice.
constexpr int kUnansweredSeconds = 3;
// How long after a torrent heard of its first IPv6 peer it asks the trackers
// again when no IPv6 peer connected to this side by then: behind a firewall
// the peers that came after this side reach it in no other way (the
// library's peer exchange takes a minute).
constexpr int kUnreachedSeconds = 3;
// The queueing delay uTP aims at once this side is behind an IPv4 router
// (the library's 100 ms is more than a home router's upload queue ever
// holds, so each window grows until the router drops packets).
constexpr int kUtpTargetBehindRouterMs = 20;

// A "yourip" value: the address in network byte order, 4 or 16 bytes.
std::optional<lt::address> AddressFromBytes(lt::string_view bytes)
{
    if (bytes.size() == 4) {
        lt::address_v4::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return lt::address(lt::address_v4(raw));
    }
    if (bytes.size() == 16) {
        lt::address_v6::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        const lt::address_v6 v6(raw);
        if (v6.is_v4_mapped()) return lt::address(lt::make_address_v4(lt::v4_mapped, v6));
        return lt::address(v6);
    }
    return std::nullopt;
}

lt::address Plain(const lt::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped()) return lt::make_address_v4(lt::v4_mapped, address.to_v6());
    return address;
}

CRouterWatch::Family FamilyOf(const lt::address& address)
{
    return Plain(address).is_v4() ? CRouterWatch::Ipv4 : CRouterWatch::Ipv6;
}

// A handle stays valid after its connection ended; asked then, it would
// reach a connection that is gone.
bool Alive(const lt::peer_connection_handle& peer)
{
    return peer.native_handle() != nullptr && !peer.is_disconnecting();
}

// Behind an IPv4 router this side's traffic goes through the router's link,
// whatever the family: a TCP connection it opened over IPv6 is made again
// over uTP, which keeps that link's queue short where TCP loses a fifth to a
// third of what it sends (bench/crowd/crowd.sh --topology v6open).
bool MovesToUtp(const lt::peer_connection_handle& peer)
{
    if (peer.type() != lt::connection_type::bittorrent || !peer.is_outgoing() || peer.is_connecting()) return false;
    lt::peer_info info;
    peer.get_peer_info(info);
    return !(info.flags & lt::peer_info::utp_socket);
}

class PeerWatch final : public lt::peer_plugin {
public:
    PeerWatch(std::shared_ptr<CRouterWatch> watch, lt::peer_connection_handle peer)
        : m_watch(std::move(watch)), m_peer(std::move(peer))
    {
    }
    bool on_extension_handshake(const lt::bdecode_node& handshake) override
    {
        m_watch->Compare(m_peer, handshake);
        return false;  // read once; nothing more to do on this connection
    }

private:
    std::shared_ptr<CRouterWatch> m_watch;
    lt::peer_connection_handle m_peer;
};

class TorrentWatch final : public lt::torrent_plugin {
public:
    TorrentWatch(std::shared_ptr<CRouterWatch> watch, const lt::torrent_handle& torrent)
        : m_watch(std::move(watch)), m_known(std::make_shared<CRouterWatch::KnownPeers>())
    {
        m_known->torrent = torrent;
        m_watch->Follow(m_known);
    }
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override
    {
        m_watch->Track(peer);
        return std::make_shared<PeerWatch>(m_watch, peer);
    }
    void on_add_peer(const lt::tcp::endpoint& at, lt::peer_source_flags_t source, lt::add_peer_flags_t flags) override
    {
        if (flags & filtered) return;
        if (FamilyOf(at.address()) == CRouterWatch::Ipv6 && m_known->firstIpv6Peer == lt::time_point())
            m_known->firstIpv6Peer = lt::clock_type::now();
        auto& peers = m_known->peers;
        const auto known = std::find_if(peers.begin(), peers.end(), [&](const auto& peer) { return peer.first == at; });
        if (known != peers.end()) {
            known->second |= source;
        } else if (peers.size() < kMostKnownPeers) {
            peers.emplace_back(at, source);
        }
    }

private:
    std::shared_ptr<CRouterWatch> m_watch;
    std::shared_ptr<CRouterWatch::KnownPeers> m_known;
};
}  // namespace

CRouterWatch::CRouterWatch(Sighted sighted, Firewalled firewalled, UtpTarget utpTarget)
    : m_sighted(std::move(sighted)), m_firewalled(std::move(firewalled)), m_utpTarget(utpTarget)
{
}

std::shared_ptr<lt::torrent_plugin> CRouterWatch::new_torrent(const lt::torrent_handle& torrent, lt::client_data_t)
{
    std::erase_if(m_torrents, [](const std::weak_ptr<KnownPeers>& known) { return known.expired(); });
    return std::make_shared<TorrentWatch>(shared_from_this(), torrent);
}

void CRouterWatch::Track(const lt::peer_connection_handle& peer)
{
    const bool ipv6 = FamilyOf(peer.remote().address()) == Ipv6;
    // The tracker names this side to itself too: that connection, from its
    // own address, reached nothing.
    if (!peer.is_outgoing() && ipv6 && peer.remote().address() != peer.local_endpoint().address())
        m_reachedOverIpv6 = true;
    if (ipv6 && peer.is_outgoing() && !m_reachedOverIpv6 && !m_families[Ipv6].decided &&
        peer.type() == lt::connection_type::bittorrent)
        m_ipv6Attempts.emplace_back(peer, lt::clock_type::now());
    if (m_families[Ipv4].decided && m_families[Ipv6].decided) return;  // nothing more to look at
    // Connections come and go; the ended ones are forgotten now and then.
    if (m_connections.size() >= 64 && m_connections.size() == m_connections.capacity())
        std::erase_if(m_connections, [](const lt::peer_connection_handle& known) { return !Alive(known); });
    m_connections.push_back(peer);
}

void CRouterWatch::Compare(const lt::peer_connection_handle& peer, const lt::bdecode_node& handshake)
{
    if (handshake.type() != lt::bdecode_node::dict_t) return;
    const std::optional<lt::address> seen = AddressFromBytes(handshake.dict_find_string_value("yourip"));
    if (!seen) return;
    const lt::address local = Plain(peer.local_endpoint().address());
    if (!local.is_v4() || local.is_unspecified() || !seen->is_v4() || *seen == local) return;
    // This connection crosses the router (a peer on this side's own network
    // sees the address it left from): if it is TCP it may move to uTP.
    if (MovesToUtp(peer) && std::find(m_movedOnce.begin(), m_movedOnce.end(), peer.remote()) == m_movedOnce.end()) {
        // A player that seeds for hours meets many peers: the oldest half
        // is forgotten now and then.
        if (m_movedOnce.size() >= kMostMovedPeers)
            m_movedOnce.erase(m_movedOnce.begin(), m_movedOnce.begin() + kMostMovedPeers / 2);
        m_movedOnce.push_back(peer.remote());
        m_crossingTcp.push_back(peer);
    }
    if (m_families[Ipv4].decided) return;
    Decide(Ipv4);
    // What this side opens over IPv6 goes through the same router's link and
    // is made over uTP as well (MovesToUtp): its IPv6 attempts are given up
    // now, to be made again over uTP, instead of at the silence that tells a
    // firewall, seconds later.
    if (!m_families[Ipv6].decided) Decide(Ipv6);
    m_sighted(seen->to_string(), local.to_string());
}

void CRouterWatch::WatchIpv6Silence()
{
    if (m_families[Ipv6].decided || m_reachedOverIpv6) {
        m_ipv6Attempts.clear();
        return;
    }
    const lt::time_point now = lt::clock_type::now();
    for (const std::weak_ptr<KnownPeers>& followed : m_torrents) {
        const std::shared_ptr<KnownPeers> known = followed.lock();
        if (!known || !known->torrent.is_valid() || known->askedUnreached || known->firstIpv6Peer == lt::time_point() ||
            now - known->firstIpv6Peer < lt::seconds(kUnreachedSeconds))
            continue;
        known->askedUnreached = true;
        known->torrent.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    }
    std::erase_if(m_ipv6Attempts, [](const auto& attempt) { return !Alive(attempt.first) || !attempt.first.is_connecting(); });
    for (const auto& [peer, since] : m_ipv6Attempts) {
        if (now - since < lt::seconds(kUnansweredSeconds)) continue;
        lt::peer_info info;
        peer.get_peer_info(info);
        if (info.flags & lt::peer_info::utp_socket) continue;  // uTP has timeouts of its own, for other reasons
        const std::string silent = Plain(peer.remote().address()).to_string();
        m_ipv6Attempts.clear();
        Decide(Ipv6);
        m_firewalled(silent);
        return;
    }
}

void CRouterWatch::Decide(Family family)
{
    lt::settings_pack pack;
    if (!m_families[Ipv4].decided && !m_families[Ipv6].decided)
        pack.set_bool(lt::settings_pack::enable_outgoing_utp, true);
    pack.set_int(lt::settings_pack::min_reconnect_time, kQuickReconnectSeconds);
    m_quickReconnectUntil = lt::clock_type::now() + lt::seconds(kQuickReconnectForSeconds);
    if (family == Ipv4 && m_utpTarget == UtpTarget::AimLowBehindRouter)
        pack.set_int(lt::settings_pack::utp_target_delay, kUtpTargetBehindRouterMs);
    m_session.apply_settings(std::move(pack));
    m_families[family].decided = true;
    // The attempts are given up at the session's next tick, after the
    // settings above took effect, so that they are made again over uTP.
    m_families[family].dropPending = true;
}

void CRouterWatch::NetworkChanged(bool ipv4, bool ipv6)
{
    m_networkChanged = 4 | (ipv4 ? 1 : 0) | (ipv6 ? 2 : 0);
}

void CRouterWatch::Rejoin(bool ipv4, bool ipv6)
{
    if (m_families[Ipv4].decided || m_families[Ipv6].decided) {
        lt::settings_pack pack;
        pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
        pack.set_int(lt::settings_pack::min_reconnect_time, lt::default_settings().get_int(lt::settings_pack::min_reconnect_time));
        if (m_families[Ipv4].decided && m_utpTarget == UtpTarget::AimLowBehindRouter)
            pack.set_int(lt::settings_pack::utp_target_delay, lt::default_settings().get_int(lt::settings_pack::utp_target_delay));
        m_session.apply_settings(std::move(pack));
    }
    // Both families are decided again: a new network may have other routers
    // and firewalls, or none.
    for (FamilyState& state : m_families) state = FamilyState();
    m_quickReconnectUntil = lt::time_point();
    m_reachedOverIpv6 = false;
    m_ipv6Attempts.clear();
    m_connections.clear();
    m_movingToUtp.clear();
    m_movedOnce.clear();
    m_crossingTcp.clear();
    for (const std::weak_ptr<KnownPeers>& followed : m_torrents) {
        const std::shared_ptr<KnownPeers> known = followed.lock();
        if (!known || !known->torrent.is_valid()) continue;
        known->asked[Ipv4] = known->asked[Ipv6] = false;
        known->askedUnreached = false;
        known->firstIpv6Peer = lt::time_point();
        const auto peers = known->peers;  // naming a peer tells the torrent's plugin of it again
        for (const auto& [at, source] : peers) {
            if (at.address().is_v4() ? ipv4 : ipv6) known->torrent.connect_peer(at, source);
        }
    }
}

void CRouterWatch::on_tick()
{
    // A change is acted on one tick after it was seen: what the engine asked
    // of the library with it (the peer lists emptied) was queued before it
    // was told, and has been carried out by then.
    if (const int due = std::exchange(m_rejoinNext, 0)) Rejoin(due & 1, due & 2);
    m_rejoinNext = m_networkChanged.exchange(0);
    if (m_quickReconnectUntil != lt::time_point() && lt::clock_type::now() >= m_quickReconnectUntil) {
        m_quickReconnectUntil = lt::time_point();
        lt::settings_pack pack;
        pack.set_int(lt::settings_pack::min_reconnect_time, kReconnectSecondsBehindRouter);
        m_session.apply_settings(std::move(pack));
    }
    WatchIpv6Silence();
    for (const Family family : {Ipv4, Ipv6}) {
        FamilyState& state = m_families[family];
        if (!state.decided) continue;
        if (state.dropPending) {
            state.dropPending = false;
            DropTcpAttempts(family);
        }
        if (family == Ipv4) {
            MoveOpenedToUtp();
            MoveCrossingTcpToUtp();
        }
        KeepTrying(family);
    }
}

void CRouterWatch::KeepTrying(Family family)
{
    const lt::time_point now = lt::clock_type::now();
    lt::time_point& lastNamed = m_families[family].lastNamed;
    const bool nameAgain = now - lastNamed >= lt::seconds(kRetrySecondsBehindRouter);
    if (nameAgain) lastNamed = now;
    for (const std::weak_ptr<KnownPeers>& followed : m_torrents) {
        const std::shared_ptr<KnownPeers> known = followed.lock();
        if (!known || !known->torrent.is_valid()) continue;
        if (!known->asked[family]) {
            known->asked[family] = true;
            known->torrent.force_reannounce(kAskTrackersAfterSeconds, -1, lt::torrent_handle::ignore_min_interval);
        }
        if (!nameAgain) continue;
        // Naming a peer again is handled at once, on this thread, and tells
        // the torrent's plugin of it again: the list is walked as a copy.
        const auto peers = known->peers;
        for (const auto& [at, source] : peers) {
            if (FamilyOf(at.address()) == family) known->torrent.connect_peer(at, source, lt::pex_utp);
        }
    }
}

void CRouterWatch::MoveOpenedToUtp()
{
    std::erase_if(m_movingToUtp, [](lt::peer_connection_handle& peer) {
        if (!Alive(peer)) return true;
        if (peer.is_connecting()) return false;
        // Not a failure: tried again over uTP shortly.
        if (MovesToUtp(peer)) peer.disconnect(lt::errors::make_error_code(lt::errors::timed_out), lt::operation_t::bittorrent);
        return true;
    });
}

void CRouterWatch::MoveCrossingTcpToUtp()
{
    std::erase_if(m_crossingTcp, [](lt::peer_connection_handle& peer) {
        if (!Alive(peer)) return true;
        // Until the peer wants pieces from this side the connection carries
        // nothing up this side's link but requests (a seed server never
        // does), and it stays where it is.
        if (!peer.is_peer_interested()) return false;
        // Not a failure: tried again over uTP shortly.
        if (MovesToUtp(peer)) peer.disconnect(lt::errors::make_error_code(lt::errors::timed_out), lt::operation_t::bittorrent);
        return true;
    });
}

void CRouterWatch::DropTcpAttempts(Family family)
{
    std::vector<lt::peer_connection_handle> connections;
    connections.swap(m_connections);
    for (lt::peer_connection_handle& peer : connections) {
        if (!Alive(peer)) continue;
        if (FamilyOf(peer.remote().address()) != family) {
            if (family == Ipv4 && MovesToUtp(peer)) {
                // Not a failure either: tried again over uTP shortly.
                peer.disconnect(lt::errors::make_error_code(lt::errors::timed_out), lt::operation_t::bittorrent);
                continue;
            }
            if (family == Ipv4 && peer.type() == lt::connection_type::bittorrent && peer.is_outgoing() &&
                peer.is_connecting()) {
                m_movingToUtp.push_back(peer);  // made again over uTP once it is made
                // Unanswered behind an IPv6 firewall it is never made: the
                // IPv6 decision (made with this one, or to come) gives it up
                // as its own.
                if (Undecided(Ipv6)) m_connections.push_back(peer);
                continue;
            }
            // The other family's decision may still come: kept for it.
            if (Undecided(FamilyOf(peer.remote().address()))) m_connections.push_back(peer);
            continue;
        }
        if (peer.type() != lt::connection_type::bittorrent || !peer.is_outgoing() || !peer.is_connecting())
            continue;  // web seeds, and connections that are made or ended, are left alone
        lt::peer_info info;
        peer.get_peer_info(info);
        if (info.flags & lt::peer_info::utp_socket) continue;
        // Not a failure: the peer's count of failed attempts stays as it was.
        peer.disconnect(lt::errors::make_error_code(lt::errors::timed_out), lt::operation_t::connect);
    }
}
