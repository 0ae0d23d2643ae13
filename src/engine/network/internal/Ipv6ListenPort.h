#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// Tells the IPv6 peers this side connects to at which port it listens ("p"
// in the extension handshake), as the library does over IPv4.
//
// The library leaves the port out of a connection whose local address is
// not the address it believes the world sees for that listening socket, and
// until two peers have told it so, an IPv6 socket believes nothing (its
// guess starts as an empty IPv4 address, which matches no IPv6 one). A peer
// that accepted such a connection knows this side only by the connection's
// own port, and keeps the port the tracker named as another peer: it opens a
// second connection to this side. Each side then drops one of the two;
// when both listen on the same port (players of the program do) each side
// picks at random, and often both go. Over IPv6 nothing translates
// addresses or ports, so the listening port is the one to tell.
//
// Everything here runs on the library's network thread.

#include <libtorrent/address.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection_handle.hpp>

#include <memory>
#include <utility>
#include <vector>

class CIpv6ListenPort final : public libtorrent::plugin, public std::enable_shared_from_this<CIpv6ListenPort> {
public:
    feature_flags_t implemented_features() override { return alert_feature; }
    // Follows the library's listening sockets as they open.
    void on_alert(const libtorrent::alert* alert) override;
    std::shared_ptr<libtorrent::torrent_plugin> new_torrent(const libtorrent::torrent_handle& handle,
                                                            libtorrent::client_data_t data) override;

    // Adds "p" to the handshake of a connection this side opened to an IPv6
    // peer, where the library left it out.
    void AddTo(const libtorrent::peer_connection_handle& peer, libtorrent::entry& handshake) const;

private:
    // The IPv6 TCP sockets listening, by address (an unspecified address for
    // one on every interface).
    std::vector<std::pair<libtorrent::address, int>> m_ports;
};
