#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// The session's set-up in the library's own terms. Included only by the
// engine's sources: it brings in libtorrent.

#include "SessionConfig.h"

#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <optional>
#include <string>
#include <utility>

// Every setting the configuration asks for, listening included.
libtorrent::settings_pack MakeSettingsPack(const SessionConfig& config);

// What the session is constructed with: the settings without a listening
// socket and without the DHT (both start with Start()), and the torrent
// extensions in the configured order.
libtorrent::session_params MakeSessionParams(const SessionConfig& config);

// The settings that start the DHT with its bootstrap routers.
libtorrent::settings_pack MakeDhtSettings(const SessionConfig& config);

// The two settings that open the listening socket.
libtorrent::settings_pack MakeListenSettings(const SessionConfig& config);

// The peer class filter that puts every peer, local ones included, under the
// session's rate limits; empty when the configuration keeps the library's
// default (local peers unlimited).
std::optional<libtorrent::ip_filter> MakePeerClassFilter(const SessionConfig& config);

// "host:port" or "[IPv6 address]:port" split into its parts (the address
// without brackets); empty when the text is not of that form.
std::optional<std::pair<std::string, int>> SplitHostPort(const QString& text);
