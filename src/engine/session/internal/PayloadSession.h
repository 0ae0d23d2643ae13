#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "AddressWatch.h"
#include "LinkOutage.h"
#include "AlertBridge.h"
#include "DiskRetry.h"
#include "EngineError.h"
#include "LibrarySession.h"
#include "ListenNegotiation.h"
#include "PayloadMoves.h"
#include "Result.h"
#include "SessionConfig.h"
#include "StartupCheck.h"
#include "TorrentState.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <functional>
#include <memory>
#include <optional>

// One BitTorrent session and the one payload torrent it carries: what the
// player's engine (CTorrentEngine) and the seed server's (CSeedEngine) are
// both made of. Each engine's inside derives from it, takes the outcomes it
// shows through the hooks below and adds what is its own.
//
// Belongs to the thread of 'context' (the engine) and is called there only;
// the library's reports are read there, through the event loop. No call
// throws: the library's failures are caught, logged (lcEngine) and reported
// by result or hook.
class CPayloadSession {
public:
    using AddOutcome = Result<QString, EngineError>;
    static constexpr int StatusIntervalMs = 1000;

    CPayloadSession(QObject* context, const SessionConfig& sessionConfig, CLibrarySession::Additions additions = {});
    virtual ~CPayloadSession();
    CPayloadSession(const CPayloadSession&) = delete;
    CPayloadSession& operator=(const CPayloadSession&) = delete;

    // Opens the listening socket and, with a configuration that follows
    // them, starts watching the machine's addresses; ListenFinished tells
    // the outcome.
    void Start();
    // Start() and wait, running the event loop, for the outcome.
    bool StartAndWait(int timeoutMs);
    int ListenPort() const { return listen.Port(); }

    // The torrent file's bytes when it can be read and is valid bencoding;
    // empty otherwise.
    static QByteArray LoadTorrentFile(const QString& path);
    // Adds the payload torrent once: the check at start, or the library's
    // torrent at once where that check cannot be made.
    AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder);
    bool HasTorrent() const { return Carried(); }
    PayloadStatus GetStatus() const;
    int GetNumFiles() const { return info ? info->num_files() : 0; }
    qint64 GetTotalSize() const { return info ? info->total_size() : 0; }
    QString SavePath() const { return moves.SavePath(); }
    bool IsMoving() const { return moves.IsMoving(); }
    bool IsPayloadFolder(const QString& folder) const { return moves.IsPayloadFolder(folder); }
    void MoveStorage(const QString& newFolder);
    bool OpensUtp() const { return opensUtp; }

    void SetRateLimits(int bytesPerSecond);
    int DownloadRateLimit() const;
    int UploadRateLimit() const;
    void SetStatusInterval(int milliseconds) { statusTimer.setInterval(milliseconds); }
    // The check at start of a payload added before Start() waits for it.
    void SetCheckWaitsForStart(bool on) { checkWaitsForStart = on; }

protected:
    // The outcomes, told on the engine's thread once the batch of reports
    // that brings them is read (none is told from inside a call).
    virtual void ListenFinished(bool /*listens*/) {}
    virtual void StatusReady(const PayloadStatus& /*status*/) {}
    virtual void CheckedAtStart(int /*piecesPresent*/, int /*piecesTotal*/) {}
    virtual void StorageMoved(const QString& /*savePath*/) {}
    virtual void StorageMoveFailed(const QString& /*targetFolder*/, const EngineError& /*error*/) {}
    // The payload torrent's parameters, just before the library takes them:
    // after the check at start ('checkedHere'), or for the library's own check.
    virtual void Preparing(libtorrent::add_torrent_params& /*params*/, bool /*checkedHere*/) {}
    // After the check at start: whether the torrent goes to the library
    // with the pieces found.
    virtual bool Joins(int /*piecesPresent*/, int /*piecesTotal*/) { return true; }

    libtorrent::session& Session() const { return library.Get(); }

    // A peer sees this side at 'seenAt', not at its own address 'local':
    // behind a router, where the connections this side opens use uTP as
    // well from now on (turned on by the router watch).
    void FoundRouter(const QString& seenAt, const QString& local);
    // A TCP connection to the IPv6 peer 'silentPeer' got no answer and no
    // IPv6 peer ever reached this side: both behind firewalls, where the
    // connections this side opens use uTP as well from now on.
    void FoundFirewall(const QString& silentPeer);
    // Asks the peers of the payload from the DHT now and announces it there.
    // A torrent added before the DHT ran is otherwise first announced at
    // the library's periodic DHT announce, a quarter of an hour later.
    void AnnounceToDht();
    // The machine's usable addresses changed: the session listens on the
    // new ones and leaves the gone ones, announces again, reconnects, and
    // finds out again whether it is behind a router.
    void FollowAddresses(const CAddressWatch::Change& change);

    void OnListenSucceeded(const libtorrent::listen_succeeded_alert& alert);
    void OnListenFailed(const libtorrent::listen_failed_alert& alert);
    void OnDhtBootstrap(const libtorrent::dht_bootstrap_alert& alert);
    void OnStateUpdate(const libtorrent::state_update_alert& alert);
    void OnStorageMoved(const libtorrent::storage_moved_alert& alert);
    void OnStorageMoveFailed(const libtorrent::storage_moved_failed_alert& alert);
    void OnFileError(const libtorrent::file_error_alert& alert);
    void OnPeerBan(const libtorrent::peer_ban_alert& alert);
    void OnWebSeed(const libtorrent::url_seed_alert& alert);
    // Connections opened and closed, told only to the debug log.
    void OnPeerConnect(const libtorrent::peer_connect_alert& alert);
    void OnPeerDisconnected(const libtorrent::peer_disconnected_alert& alert);

    // Once a status interval: the snapshot of the start-up check while it
    // runs, otherwise a request for the library's status report.
    void AskForStatus();
    // The one place where the status goes out.
    void PublishStatus(const PayloadStatus& status) { StatusReady(status); }
    PayloadStatus Snapshot(const libtorrent::torrent_status& status) const;
    EngineError StoppedOn(const libtorrent::torrent_status& status) const;

    Result<std::shared_ptr<const libtorrent::torrent_info>, EngineError> Load(const QString& torrentFile) const;
    AddOutcome Add(const QString& torrentFile, const QString& saveFolder);

    // The payload is carried from the moment it is added: first by the
    // start-up check, then by the library's torrent.
    bool Carried() const { return handle.is_valid() || startupCheck.Running(); }
    // The snapshot shown while the start-up check runs.
    PayloadStatus CheckingSnapshot() const;
    // Hands the checked payload to the library: its verified pieces as the
    // pieces it has, so that it reads nothing again, and what was asked for
    // while the check ran (moves, and what Preparing adds).
    void AddCheckedTorrent();

    QObject* const context;
    const SessionConfig config;
    mutable CLibrarySession library;  // the session is made on first use
    CAlertBridge alerts;
    QTimer statusTimer;
    CListenNegotiation listen;
    CStartupCheck startupCheck;
    CDiskRetry diskRetry;
    CPayloadMoves moves;

    libtorrent::torrent_handle handle;
    std::shared_ptr<const libtorrent::torrent_info> info;
    EngineError addFailed;      // the hand-over after the check failed
    libtorrent::error_code lastWriteError;
    QStringList bannedPeers;
    std::optional<libtorrent::torrent_status> lastStatus;
    bool statusArrived = false;  // in the batch of reports being read
    bool dhtReady = false;  // the DHT has bootstrapped
    bool checkWaitsForStart = false;  // the program's: the check at start begins with Start()
    bool started = false;             // Start() was called
    // The connections this side opens may use uTP.
    bool opensUtp = config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always;
    std::function<void(bool)> listenWait;          // StartAndWait's, while it waits
    std::unique_ptr<CAddressWatch> addressWatch;  // from Start(), when the configuration follows changes
    CLinkOutage linkOutage;                       // what each change of the addresses means
};
