#pragma once

#include "EngineError.h"

#include <QMetaType>
#include <QStringList>
#include <QtGlobal>

// The payload torrent's state, numbered as the status texts are keyed.
enum class TorrentState {
    QueuedForChecking = 0,
    CheckingFiles = 1,
    DownloadingMetadata = 2,
    Downloading = 3,
    Finished = 4,
    Seeding = 5,
    Allocating = 6,
    Unknown = -1,
};

// One snapshot of the payload torrent and the session.
struct PayloadStatus {
    TorrentState state = TorrentState::Unknown;
    float progress = 0.0f;    // 0..1
    int numPeers = 0;         // connected peers, seeds included
    qint64 totalDone = 0;     // bytes of the payload we have (checked data included)
    qint64 totalSize = 0;     // bytes of the whole payload
    double downloadRate = 0;  // bytes per second received by the whole session
    int uploadRate = 0;       // bytes per second sent for this torrent
    qint64 totalUploaded = 0; // bytes sent for this torrent in this session
    // Bytes received in pieces that failed their hash check (and were fetched
    // again), and the addresses of the peers banned for sending them.
    qint64 failedBytes = 0;
    QStringList bannedPeers;
    // Set when the download stopped on an error (disk full, no permission...);
    // the engine takes it up again by itself while the error lasts.
    EngineError stoppedOn;
};

Q_DECLARE_METATYPE(PayloadStatus)
