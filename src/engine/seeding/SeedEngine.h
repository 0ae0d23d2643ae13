#pragma once

#include "EngineError.h"
#include "Result.h"
#include "SeedMetrics.h"
#include "SeedingConfig.h"
#include "SessionConfig.h"
#include "TorrentState.h"

#include <QObject>
#include <QString>

#include <memory>

// The seed server's engine (quillfen-publish seed): one BitTorrent session
// and the payload torrent it serves, with what a seed server needs beyond
// a player's session: keeping an incomplete payload out of the swarm,
// super-seeding, and the figures it reports to its operator.
//
// The interface speaks Qt types only; the session lives behind it. The engine
// belongs to the thread that created it and is called there only. The
// library's reports reach that thread through its event loop. Outcomes come
// back by signal: listenFinished once after the start, checkedAtStart once
// the payload has been checked. No call throws: the library's failures are
// caught, logged (lcEngine) and reported by result or signal.
class CSeedEngine : public QObject {
    Q_OBJECT
public:
    // The payload's file name, or why nothing was added.
    using AddOutcome = Result<QString, EngineError>;

    // A session with 'config' that takes on what 'seeding' asks for.
    explicit CSeedEngine(const SessionConfig& config, const SeedingConfig& seeding = {}, QObject* parent = nullptr);
    ~CSeedEngine() override;

    // Opens the listening socket (the first free port of the range) and, once
    // the session listens, starts the DHT with its node; waits, running the
    // event loop, for the outcome (listenFinished). When no port of the range
    // was free the session listens on a port of the system's choice all the
    // same, and false is returned.
    bool StartAndWait(int timeoutMs = 5000);
    // The port the session listens on once the outcome is known (outside the
    // range when none of it was free), 0 when it does not listen.
    int ListenPort() const;

    // For a seed server that must not fetch the payload: the torrent joins
    // the swarm (downloads, uploads, announces) only when the check at start
    // finds every piece in the folder; otherwise it stays out, checkedAtStart
    // tells how much is there, and nothing more happens with it. Set before
    // AddPayloadTorrent.
    void SetJoinOnlyWhenComplete(bool on);
    // The torrent's name (the payload's file name), or why nothing was added.
    // Loads 'torrentFile' and adds it not paused, sparse, serving from
    // 'saveFolder', whose pieces are checked first (checkedAtStart). Only
    // one torrent is ever added.
    AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder);
    bool HasTorrent() const;
    // A snapshot taken now (state Unknown before a torrent is added).
    PayloadStatus GetStatus() const;

    // Session-wide download and upload limits in bytes per second (download
    // set first); 0 = no limit.
    void SetRateLimits(int bytesPerSecond);

    // Super-seeding, for a seeder with many peers and little upload: each
    // peer is offered one piece at a time, one that few peers have, so that
    // the seeder's upload goes into pieces the swarm lacks instead of copies
    // of the same pieces. Applies to the torrent carried (nothing before one
    // is added); the library acts on it only while the payload is complete.
    void SetSuperSeeding(bool on);
    bool IsSuperSeeding() const;

    // Starts counting what GetSeedMetrics() reports that only the library's
    // reports carry (tracker announces, blocks sent), from now on; call it
    // before adding the torrent to count its first announce.
    void CountSeedMetrics();
    // The seed server's figures now (all counters zero before
    // CountSeedMetrics()). The blocks sent lag by up to a second.
    SeedMetrics GetSeedMetrics() const;

signals:
    void listenFinished(bool listening);
    // The check at start is over: 'piecesPresent' of 'piecesTotal' pieces
    // were found in the folder. (A torrent without piece hashes of the first
    // version is checked by the library; the count is reported when the
    // torrent joins only when complete.)
    void checkedAtStart(int piecesPresent, int piecesTotal);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
