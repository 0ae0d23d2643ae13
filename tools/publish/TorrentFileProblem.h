#pragma once

#include "EngineError.h"

#include <QString>

// Why the torrent file at 'path' cannot be used and what to check, in one
// sentence that names the file: "/etc/x.torrent does not exist: check ...".
// 'error' is the engine's (or the reader's) refusal; a missing file, a folder
// and a file the user may not read are told apart here, from the file system.
QString TorrentFileProblem(const QString& path, const EngineError& error);
