#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "TorrentState.h"

// A torrent state as the library numbers it, mapped onto the states the
// status texts are keyed by. The library checks resume data at every start
// (value 7): that shows as queued for checking, so a normal run never shows a
// state without a text. Values the library does not name map to Unknown.
TorrentState StateFromLibraryValue(int value);
