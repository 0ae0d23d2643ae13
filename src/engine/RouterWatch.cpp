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
// How soon a peer is tried again once this side is behind a router (the
// library's default, a minute, would leave the players that the first TCP
// attempts could not reach untried for most of a flash crowd).
constexpr int kRetrySecondsBehindRouter = 5;
// How many peers of a torrent are remembered to be named again.
constexpr std::size_t kMostKnownPeers = 200;
// How long after the router was found the trackers are asked again: players
// that started at about the same time have announced themselves by then.
constexpr int kAskTrackersAfterSeconds = 5;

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

// A handle stays valid after its connection ended; asked then, it would
// reach a connection that is gone.
bool Alive(const lt::peer_connection_handle& peer)
{
    return peer.native_handle() != nullptr && !peer.is_disconnecting();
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

CRouterWatch::CRouterWatch(Sighted sighted) : m_sighted(std::move(sighted)) {}

std::shared_ptr<lt::torrent_plugin> CRouterWatch::new_torrent(const lt::torrent_handle& torrent, lt::client_data_t)
{
    std::erase_if(m_torrents, [](const std::weak_ptr<KnownPeers>& known) { return known.expired(); });
    return std::make_shared<TorrentWatch>(shared_from_this(), torrent);
}

void CRouterWatch::Track(const lt::peer_connection_handle& peer)
{
    if (m_behindRouter) return;  // decided: nothing more to look at
    // Connections come and go; the ended ones are forgotten now and then.
    if (m_connections.size() >= 64 && m_connections.size() == m_connections.capacity())
        std::erase_if(m_connections, [](const lt::peer_connection_handle& known) { return !Alive(known); });
    m_connections.push_back(peer);
}

void CRouterWatch::Compare(const lt::peer_connection_handle& peer, const lt::bdecode_node& handshake)
{
    if (m_behindRouter || handshake.type() != lt::bdecode_node::dict_t) return;
    const std::optional<lt::address> seen = AddressFromBytes(handshake.dict_find_string_value("yourip"));
    if (!seen) return;
    const lt::address local = Plain(peer.local_endpoint().address());
    if (!local.is_v4() || local.is_unspecified() || !seen->is_v4() || *seen == local) return;
    m_behindRouter = true;
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, true);
    pack.set_int(lt::settings_pack::min_reconnect_time, kRetrySecondsBehindRouter);
    m_session.apply_settings(std::move(pack));
    // The attempts are given up at the session's next tick, after the
    // settings above took effect, so that they are made again over uTP.
    m_dropPending = true;
    m_sighted(seen->to_string(), local.to_string());
}

void CRouterWatch::NetworkChanged(bool ipv4, bool ipv6)
{
    m_networkChanged = 4 | (ipv4 ? 1 : 0) | (ipv6 ? 2 : 0);
}

void CRouterWatch::Rejoin(bool ipv4, bool ipv6)
{
    if (m_behindRouter) {
        m_behindRouter = false;
        m_dropPending = false;
        lt::settings_pack pack;
        pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
        pack.set_int(lt::settings_pack::min_reconnect_time, lt::default_settings().get_int(lt::settings_pack::min_reconnect_time));
        m_session.apply_settings(std::move(pack));
    }
    m_connections.clear();
    for (const std::weak_ptr<KnownPeers>& followed : m_torrents) {
        const std::shared_ptr<KnownPeers> known = followed.lock();
        if (!known || !known->torrent.is_valid()) continue;
        known->asked = false;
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
    if (!m_behindRouter) return;
    if (m_dropPending) {
        m_dropPending = false;
        DropTcpAttempts();
    }
    KeepTrying();
}

void CRouterWatch::KeepTrying()
{
    const lt::time_point now = lt::clock_type::now();
    const bool nameAgain = now - m_lastNamed >= lt::seconds(kRetrySecondsBehindRouter);
    if (nameAgain) m_lastNamed = now;
    for (const std::weak_ptr<KnownPeers>& followed : m_torrents) {
        const std::shared_ptr<KnownPeers> known = followed.lock();
        if (!known || !known->torrent.is_valid()) continue;
        if (!known->asked) {
            known->asked = true;
            known->torrent.force_reannounce(kAskTrackersAfterSeconds, -1, lt::torrent_handle::ignore_min_interval);
        }
        if (!nameAgain) continue;
        // Naming a peer again is handled at once, on this thread, and tells
        // the torrent's plugin of it again: the list is walked as a copy.
        const auto peers = known->peers;
        for (const auto& [at, source] : peers) {
            if (at.address().is_v4()) known->torrent.connect_peer(at, source, lt::pex_utp);
        }
    }
}

void CRouterWatch::DropTcpAttempts()
{
    std::vector<lt::peer_connection_handle> connections;
    connections.swap(m_connections);
    for (lt::peer_connection_handle& peer : connections) {
        if (!Alive(peer) || peer.type() != lt::connection_type::bittorrent || !peer.is_outgoing() ||
            !peer.is_connecting() || !Plain(peer.remote().address()).is_v4())
            continue;  // web seeds, IPv6 peers, and connections that are made or ended, are left alone
        lt::peer_info info;
        peer.get_peer_info(info);
        if (info.flags & lt::peer_info::utp_socket) continue;
        // Not a failure: the peer's count of failed attempts stays as it was.
        peer.disconnect(lt::errors::make_error_code(lt::errors::timed_out), lt::operation_t::connect);
    }
}
