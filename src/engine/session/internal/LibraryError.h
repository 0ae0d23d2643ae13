#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

// The library's error codes as the engine's typed errors.

#include "EngineError.h"

#include <libtorrent/error_code.hpp>

// A full disk or quota is DiskFull, a refused or read-only target
// NoPermission, a missing file FileMissing, an existing one FileExists;
// anything else is Other with the library's description. Writes into
// memory-mapped files fail with a bad address, not with "no space", when the
// disk is full: for such other errors the save folder's free space is looked
// at, and a disk that cannot take 'bytesStillNeeded' counts as full.
EngineError ErrorFromLibrary(const libtorrent::error_code& error, const QString& path, const QString& saveFolder = {},
                             qint64 bytesStillNeeded = 0);
