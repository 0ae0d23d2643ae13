#include "CrossedConnections.h"

#include "EngineLog.h"

#include <libtorrent/address.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/socket.hpp>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace lt = libtorrent;

namespace {
// Where a peer is, as both ends of a pair see it.
using Place = std::pair<lt::address, int>;

// The address in the bytes a handshake's "yourip" carries (4 or 16 of them).
std::optional<lt::address> AddressFromBytes(lt::string_view bytes)
{
    if (bytes.size() == 4) {
        lt::address_v4::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return lt::address_v4(raw);
    }
    if (bytes.size() == 16) {
        lt::address_v6::bytes_type raw;
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return lt::address_v6(raw);
    }
    return std::nullopt;
}

bool Alive(const lt::peer_connection_handle& peer)
{
    return peer.native_handle() != nullptr && !peer.is_disconnecting();
}

// The connections a torrent opened that may still cross one the peer opens.
class OpenedConnections {
public:
    void Add(const lt::peer_connection_handle& peer)
    {
        std::erase_if(m_opened, [](const lt::peer_connection_handle& known) { return !Alive(known); });
        m_opened.push_back(peer);
    }
    // The live connection this side opened to 'place', if any.
    std::optional<lt::peer_connection_handle> To(const lt::tcp::endpoint& place) const
    {
        const auto found = std::find_if(m_opened.begin(), m_opened.end(), [&](const lt::peer_connection_handle& known) {
            return Alive(known) && known.remote() == place;
        });
        if (found == m_opened.end()) return std::nullopt;
        return *found;
    }

private:
    std::vector<lt::peer_connection_handle> m_opened;
};

// An accepted connection, until its extension handshake names the peer's
// listening port.
class AcceptedConnection final : public lt::peer_plugin {
public:
    AcceptedConnection(std::shared_ptr<const OpenedConnections> opened, lt::peer_connection_handle peer)
        : m_opened(std::move(opened)), m_peer(std::move(peer))
    {
    }

    bool on_extension_handshake(const lt::bdecode_node& handshake) override
    {
        const std::int64_t port = handshake.dict_find_int_value("p", 0);
        if (port <= 0 || port > 65535) return false;
        const lt::tcp::endpoint peerListens(m_peer.remote().address(), std::uint16_t(port));
        std::optional<lt::peer_connection_handle> ours = m_opened->To(peerListens);
        if (!ours) return false;

        // Both sides compare the same two places: each side's address as the
        // other sees it, and the port each listens on.
        const lt::tcp::endpoint local = m_peer.local_endpoint();
        const Place self{AddressFromBytes(handshake.dict_find_string_value("yourip")).value_or(local.address()),
                         local.port()};
        const Place peer{peerListens.address(), peerListens.port()};
        const bool keepOurs = peer < self;
        qCDebug(lcEngine).noquote() << QStringLiteral("connections crossed with %1 port %2: keeping the one %3 opened")
                                           .arg(QString::fromStdString(peerListens.address().to_string()))
                                           .arg(peerListens.port())
                                           .arg(keepOurs ? QStringLiteral("this side") : QStringLiteral("the peer"));
        // Kept: the library closes the accepted one as soon as this returns.
        if (!keepOurs) ours->disconnect(lt::errors::duplicate_peer_id, lt::operation_t::bittorrent);
        return false;
    }

private:
    std::shared_ptr<const OpenedConnections> m_opened;
    lt::peer_connection_handle m_peer;
};

class TorrentConnections final : public lt::torrent_plugin {
public:
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override
    {
        // IPv4 alone: over IPv6 a player behind a home router moves the TCP
        // connections it opened to uTP once it finds the router, and a TCP
        // connection kept here after that would stay on TCP there.
        if (peer.type() != lt::connection_type::bittorrent || !peer.remote().address().is_v4()) return nullptr;
        if (peer.is_outgoing()) {
            m_opened->Add(peer);
            return nullptr;
        }
        return std::make_shared<AcceptedConnection>(m_opened, peer);
    }

private:
    std::shared_ptr<OpenedConnections> m_opened = std::make_shared<OpenedConnections>();
};
}  // namespace

std::shared_ptr<lt::torrent_plugin> CCrossedConnections::new_torrent(const lt::torrent_handle&, lt::client_data_t)
{
    return std::make_shared<TorrentConnections>();
}
