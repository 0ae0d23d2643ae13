#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "EngineLog.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

// Runs 'call', which reaches into the library. The library reports a gone
// session or torrent by throwing; what it throws is logged here, as
// "<doing> failed: ...", and returned. Nothing is returned when the call
// went through.
template <class Call>
std::optional<std::string> LibraryCall(const char* doing, Call&& call)
{
    try {
        std::forward<Call>(call)();
        return std::nullopt;
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << doing << "failed:" << e.what();
        return std::string(e.what());
    }
}
