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
// Everything here runs on the library's network thread.

#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/session_handle.hpp>

#include <functional>
#include <memory>
#include <string>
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

    // A connection of one of the torrents, kept to be looked at once this
    // side turns out to be behind a router.
    void Track(const libtorrent::peer_connection_handle& peer);
    // What a peer's handshake says of this side's address, checked against
    // the connection's local address.
    void Compare(const libtorrent::peer_connection_handle& peer, const libtorrent::bdecode_node& handshake);

private:
    // Connections this side is still opening over TCP, to peers that may be
    // behind routers themselves and never answer: given up, to be tried
    // again over uTP shortly.
    void DropTcpAttempts();

    Sighted m_sighted;
    libtorrent::session_handle m_session;
    std::vector<libtorrent::peer_connection_handle> m_connections;
    bool m_behindRouter = false;
    bool m_dropPending = false;
};
