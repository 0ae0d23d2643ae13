#pragma once

#include "EngineError.h"
#include "PayloadEngine.h"
#include "PeerLinks.h"
#include "Result.h"
#include "SessionConfig.h"
#include "TorrentState.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// The player's download engine: one BitTorrent session and the one torrent it
// carries, as the main window sees it (IPayloadEngine) and a little more for
// the program's tests and benchmarks.
//
// The interface speaks Qt types only; the session lives behind it. The engine
// belongs to the thread that created it (the user-interface thread) and is
// called there only. The library's reports reach that thread through its
// event loop: nothing happens between two calls unless events are processed.
// Outcomes come back by signal:
// - listenFinished once after Start();
// - statusUpdated once a second while a torrent is carried: one snapshot that
//   serves everything shown about the download;
// - storageMoved / storageMoveFailed after each MoveStorage().
// No call throws: the library's failures are caught, logged (lcEngine) and
// reported by result or signal.
class CTorrentEngine : public IPayloadEngine {
    Q_OBJECT
public:
    static constexpr int StatusIntervalMs = 1000;

    explicit CTorrentEngine(const SessionConfig& config, QObject* parent = nullptr);
    ~CTorrentEngine() override;

    // Opens the listening socket (the first free port of the range) and, once
    // the session listens, starts the DHT with its node. Returns at once;
    // listenFinished reports whether a port of the range was had. When none
    // was free the session listens on a port of the system's choice all the
    // same: trackers and the DHT are reached through a listening socket.
    void Start();
    // Start() and wait, running the event loop, for the outcome; for
    // command-line tools that cannot go on without listening.
    bool StartAndWait(int timeoutMs = 5000);
    // The port the session listens on once the outcome is known (outside the
    // range when none of it was free), 0 when it does not listen.
    int ListenPort() const;

    // The torrent's name (the payload's file name), or why nothing was added.
    // Loads 'torrentFile' and adds it not paused, sparse, saving into
    // 'saveFolder'. No resume data is kept: whatever the folder holds is
    // checked piece by piece first (state CheckingFiles, on every processor),
    // and the download goes on from the pieces that matched. Only one
    // torrent is ever added.
    AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder) override;
    bool HasTorrent() const;
    // For the program, whose window shows before the engine starts: the check
    // at start of a payload added before Start() reads nothing until Start()
    // (it counts as begun: the payload is carried, checking, at 0 %). Off by
    // default: the check begins as the payload is added. Set before
    // AddPayloadTorrent.
    void SetCheckWaitsForStart(bool on);

    // The torrent file's bytes when it can be read and is valid bencoding;
    // empty otherwise.
    static QByteArray LoadTorrentFile(const QString& path);

    // A snapshot taken now (state Unknown before a torrent is added).
    PayloadStatus GetStatus() const;
    // The payload carried so far by each kind of connection (TCP or uTP,
    // opened or accepted, hole-punched), counted from the connections the
    // library lists now and at every earlier call: call it now and then (once
    // a second) while the download runs. Zero before a torrent is added.
    PeerLinkTally GetPeerLinks() const;
    // Whether the connections this session opens may use uTP: always, never,
    // or (production) from the moment a peer showed that this side is
    // behind a router that rewrites its address, or IPv6 peers' silence that
    // it is behind a firewall.
    bool OpensUtp() const;
    int GetNumFiles() const override;
    qint64 GetTotalSize() const;
    // The folder the payload is saved in, as last confirmed: the folder it
    // was added with until a move has been carried out.
    QString SavePath() const override;
    // Whether a move has been asked for and not yet reported.
    bool IsMoving() const override;
    // Whether 'folder' names the folder the payload is in, or is on its way
    // to: any spelling of it (links, "..", a trailing separator).
    bool IsPayloadFolder(const QString& folder) const override;

    // Session-wide download and upload limits in bytes per second (download
    // set first); 0 = no limit.
    void SetRateLimits(int bytesPerSecond) override;
    int DownloadRateLimit() const;
    int UploadRateLimit() const;

    // Asks the library to move the payload into 'newFolder' and returns at
    // once. A file already there is never replaced: the move then fails.
    // Until storageMoved arrives the payload stays (and is served) where it
    // was; after storageMoveFailed it stays there. A move into the payload's
    // own folder (IsPayloadFolder) has nothing to do: nothing moves and
    // nothing is reported.
    void MoveStorage(const QString& newFolder) override;

    // How often statusUpdated comes (tests make it come faster).
    void SetStatusInterval(int milliseconds);

signals:
    // statusUpdated, storageMoved and storageMoveFailed: see IPayloadEngine.
    void listenFinished(bool listening);
    // The check at start is over: 'piecesPresent' of 'piecesTotal' pieces
    // were found in the folder and are kept; the download goes on from them.
    // (A torrent without piece hashes of the first version is checked by the
    // library, which reports no count.)
    void checkedAtStart(int piecesPresent, int piecesTotal);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};
