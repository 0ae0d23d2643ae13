#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "SeedCounters.h"
#include "SeedMetrics.h"

#include <libtorrent/torrent_handle.hpp>

// The seed server's figures now: the torrent's status and peers read from
// 'handle' (none while it is not valid), the reported counters from 'counters'.
// Throws what the library throws.
SeedMetrics MeasureSeed(const libtorrent::torrent_handle& handle, const CSeedCounters& counters, int bannedPeers);
