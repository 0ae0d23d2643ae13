#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// A seeder that shows each peer a few pieces at a time (PieceOfferBook.h
// says which and why), for the seed server.
//
// The library's own super-seeding cannot serve a crowd: it means to show a
// new peer its first two pieces while answering its handshake, but at that
// moment the connection still counts as in the handshake and nothing is
// sent, so every peer waits ten seconds, until the library's fallback for
// a peer that stays uninterested shows it one piece.
//
// Here the seeder announces the whole payload as any seed does. Once a
// peer's extension handshake says it understands "lt_donthave" (and it
// speaks the fast extension), the seeder withdraws every piece but the one
// it shows that peer, refuses the requests the peer sent for other pieces
// before it knew, and announces ("have") the next piece each time the peer
// announces one it was shown. Its handshake leaves out "upload_only", which
// would make a peer that wants nothing it is shown drop the connection
// before the next piece comes. The library serves every request it is left,
// as a seed does.
//
// How much each peer is shown: one piece until it holds its first; then
// none while a peer this side serves still waits for its first (the upload
// goes to first pieces first, so that every peer soon has something to
// trade); then 'offersPerPeer'. Pieces that two peers hold or are shown are
// left to the peers to trade, except to a peer that trades with nobody (four
// pieces announced, all of them shown by this side) or is stuck (nothing
// shown, nothing announced for two seconds): it may reach no other peer.
//
// A peer without "lt_donthave" sees the whole payload, as from any seeder.
// Peers that connected before the torrent was complete are left as they are,
// and nothing is shown while it is not.
//
// Everything here runs on the library's network thread.

#include <libtorrent/extensions.hpp>

#include <memory>

class CSeedOffers final : public libtorrent::plugin {
public:
    // 'offersPerPeer' pieces shown to each peer at once.
    explicit CSeedOffers(int offersPerPeer) : m_offersPerPeer(offersPerPeer) {}

    std::shared_ptr<libtorrent::torrent_plugin> new_torrent(const libtorrent::torrent_handle& handle,
                                                            libtorrent::client_data_t data) override;

private:
    int m_offersPerPeer;
};
