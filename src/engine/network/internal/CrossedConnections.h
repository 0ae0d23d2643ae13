#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// Keeps one of two connections that two peers opened to each other at the
// same moment, the same one on both sides.
//
// Players learn of each other at the same moment (from one tracker answer),
// so with some distance between them each opens a connection to the other
// before the other's arrives. Where several connections from one address
// are allowed (players behind one café router share it), the library
// notices the pair only when the accepted connection's extension handshake
// names the listening port this side has already connected to, and then
// always closes the accepted one. Both sides do the same, so both
// connections end, and a minute later both sides try again at the same
// moment: over TCP such peers never trade a byte. (The library's own rule
// for a pair, the greater peer id keeps its outgoing connection, never
// applies: its peer ids differ from one connection to the next.)
//
// Here both sides apply one rule first: the side whose address and
// listening port, as the two peers see them, are the greater keeps the
// connection it opened. The address each side is seen at comes from the
// other's handshake ("yourip"), so a router between them does not make the
// two sides disagree. When this side keeps its own connection the library
// closes the accepted one as before; otherwise this side closes its own
// before the library looks, and the library keeps the accepted one. A peer
// without this rule closes its accepted connection either way, which the
// rule then agrees with half of the time instead of never.
//
// IPv4 alone for now: over IPv6 the router watch moves this side's TCP
// connections to uTP when it finds a home router (RouterWatch.h), once, and
// a connection this rule kept that was opened just before would stay on TCP
// through the router's link.
//
// Everything here runs on the library's network thread.

#include <libtorrent/extensions.hpp>

#include <memory>

class CCrossedConnections final : public libtorrent::plugin {
public:
    std::shared_ptr<libtorrent::torrent_plugin> new_torrent(const libtorrent::torrent_handle& handle,
                                                            libtorrent::client_data_t data) override;
};
