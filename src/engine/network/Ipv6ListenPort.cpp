/*
 * Tells peers reached over IPv6 which TCP port this side listens on there. Listen alerts fill
 * m_ports; each torrent gets a plugin that attaches a handshake writer to the IPv6 connections it
 * opens, and that writer calls back into AddTo(). The plugins share the one CIpv6ListenPort, so a
 * port learned later still reaches handshakes written after it, while those already written stay
 * without it.
 */
#include "Ipv6ListenPort.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/entry.hpp>

#include <algorithm>

namespace lt = libtorrent;

namespace {
// An IPv4 address in its mapped IPv6 form counts as IPv4 here.
bool IsIpv6(const lt::address& address) { return address.is_v6() && !address.to_v6().is_v4_mapped(); }

class PeerHandshake final : public lt::peer_plugin {
public:
    PeerHandshake(std::shared_ptr<const CIpv6ListenPort> ports, lt::peer_connection_handle peer)
        : m_ports(std::move(ports)), m_peer(std::move(peer))
    {
    }
    void add_handshake(lt::entry& handshake) override { m_ports->AddTo(m_peer, handshake); }

private:
    std::shared_ptr<const CIpv6ListenPort> m_ports;
    lt::peer_connection_handle m_peer;
};

class TorrentHandshakes final : public lt::torrent_plugin {
public:
    explicit TorrentHandshakes(std::shared_ptr<const CIpv6ListenPort> ports) : m_ports(std::move(ports)) {}
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override
    {
        if (!peer.is_outgoing() || !IsIpv6(peer.remote().address())) return nullptr;
        return std::make_shared<PeerHandshake>(m_ports, peer);
    }

private:
    std::shared_ptr<const CIpv6ListenPort> m_ports;
};
}  // namespace

void CIpv6ListenPort::on_alert(const lt::alert* alert)
{
    const auto* listening = lt::alert_cast<lt::listen_succeeded_alert>(alert);
    if (!listening || listening->socket_type != lt::socket_type_t::tcp || !IsIpv6(listening->address)) return;
    // A socket opened again (the machine's addresses changed) may have
    // another port.
    std::erase_if(m_ports, [&](const auto& known) { return known.first == listening->address; });
    m_ports.emplace_back(listening->address, listening->port);
}

std::shared_ptr<lt::torrent_plugin> CIpv6ListenPort::new_torrent(const lt::torrent_handle&, lt::client_data_t)
{
    // Needs this object to be held by a shared_ptr already; the plugins then keep it alive.
    return std::make_shared<TorrentHandshakes>(shared_from_this());
}

void CIpv6ListenPort::AddTo(const lt::peer_connection_handle& peer, lt::entry& handshake) const
{
    // A "p" already in the handshake is left as it is.
    if (handshake.type() != lt::entry::dictionary_t || handshake.find_key("p")) return;
    // The socket of the connection's own address; else one listening on
    // every address.
    const lt::address local = peer.local_endpoint().address();
    const auto own = std::find_if(m_ports.begin(), m_ports.end(), [&](const auto& known) { return known.first == local; });
    const auto any =
        std::find_if(m_ports.begin(), m_ports.end(), [](const auto& known) { return known.first.is_unspecified(); });
    // With the unspecified address on port 6881 and the connection's own on 6882, 6882 is named;
    // with neither known, nothing is added.
    const auto socket = own != m_ports.end() ? own : any;
    if (socket != m_ports.end() && socket->second > 0) handshake["p"] = socket->second;
}
