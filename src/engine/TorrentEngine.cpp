#include "TorrentEngine.h"

#include "AddressWatch.h"
#include "DiskRetry.h"
#include "EngineLog.h"
#include "LibraryCall.h"
#include "LibraryError.h"
#include "LibraryState.h"
#include "LibrarySession.h"
#include "ListenNegotiation.h"
#include "PayloadMoves.h"
#include "PeerLinkCount.h"
#include "PieceCheck.h"
#include "SeedCounters.h"
#include "SeedMeasure.h"
#include "StartupCheck.h"
#include "TextConvert.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lt = libtorrent;

class CTorrentEngine::Impl {
public:
    Impl(CTorrentEngine* owner, const SessionConfig& sessionConfig)
        : q(owner),
          config(sessionConfig),
          library(
              config, owner, [this] { ReadAlerts(); },
              [this](const QString& seenAt, const QString& local) { FoundRouter(seenAt, local); },
              [this](const QString& silentPeer) { FoundFirewall(silentPeer); }),
          listen(
              config, [this]() -> lt::session& { return Session(); }, owner,
              [this](bool listens) { emit q->listenFinished(listens); }),
          startupCheck(owner, [this] { AddCheckedTorrent(); }),
          diskRetry(std::chrono::seconds(config.diskRetrySeconds))
    {
        statusTimer.setInterval(StatusIntervalMs);
    }

    lt::session& Session() { return library.Get(); }

    // Reads every report the library has queued and hands each to its
    // handler; runs on the engine's thread.
    void ReadAlerts();
    void Dispatch(lt::alert* alert);
    template <class Alert>
    void Handle(lt::alert* alert, void (Impl::*handler)(const Alert&))
    {
        (this->*handler)(*lt::alert_cast<Alert>(alert));
    }
    void OnListenSucceeded(const lt::listen_succeeded_alert& alert);
    void OnListenFailed(const lt::listen_failed_alert& alert);
    void OnDhtBootstrap(const lt::dht_bootstrap_alert& alert);
    void OnStateUpdate(const lt::state_update_alert& alert);
    void OnStorageMoved(const lt::storage_moved_alert& alert);
    void OnStorageMoveFailed(const lt::storage_moved_failed_alert& alert);
    void OnFileError(const lt::file_error_alert& alert);
    void OnPeerBan(const lt::peer_ban_alert& alert);
    void OnWebSeed(const lt::url_seed_alert& alert);
    void OnTorrentChecked(const lt::torrent_checked_alert& alert);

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

    // Once a status interval: the snapshot of the start-up check while it
    // runs, otherwise a request for the library's status report.
    void AskForStatus();
    // The one place where statusUpdated goes out.
    void PublishStatus(const PayloadStatus& status) { emit q->statusUpdated(status); }
    PayloadStatus Snapshot(const lt::torrent_status& status) const;
    EngineError StoppedOn(const lt::torrent_status& status) const;

    Result<std::shared_ptr<const lt::torrent_info>, EngineError> Load(const QString& torrentFile) const;
    // Adds the payload torrent: the check at start, or the library's torrent
    // at once where that check cannot be made.
    AddOutcome Add(const QString& torrentFile, const QString& saveFolder);

    // The payload is carried from the moment it is added: first by the
    // start-up check, then by the library's torrent.
    bool Carried() const { return handle.is_valid() || startupCheck.Running(); }
    // The snapshot shown while the start-up check runs.
    PayloadStatus CheckingSnapshot() const;
    // Hands the checked payload to the library: its verified pieces as the
    // pieces it has, so that it reads nothing again, and what was asked for
    // while the check ran (moves, super-seeding).
    void AddCheckedTorrent();

    CTorrentEngine* q;
    const SessionConfig config;
    CLibrarySession library;
    QTimer statusTimer;
    CListenNegotiation listen;
    CStartupCheck startupCheck;
    CDiskRetry diskRetry;
    CPayloadMoves moves;

    lt::torrent_handle handle;
    std::shared_ptr<const lt::torrent_info> info;
    bool superSeeding = false;  // asked for before the torrent was handed over
    bool joinOnlyWhenComplete = false;  // a seed server's: an incomplete payload stays out of the swarm
    bool checkWaitsForStart = false;    // the program's: the check at start begins with Start()
    bool started = false;               // Start() was called
    bool libraryCheckHolds = false;     // ... and the library's check holds the torrent back until it is over
    CPeerLinkCount peerLinks;   // what each kind of connection carried (GetPeerLinks)
    EngineError addFailed;      // the hand-over after the check failed
    lt::error_code lastWriteError;
    QStringList bannedPeers;
    std::optional<lt::torrent_status> lastStatus;
    bool statusArrived = false;  // in the batch of reports being read
    // What a batch of reports brings about, done once the batch is read.
    std::vector<std::function<void()>> afterBatch;
    bool dhtReady = false;  // the DHT has bootstrapped
    // The connections this side opens may use uTP.
    bool opensUtp = config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always;
    std::unique_ptr<CSeedCounters> seedCounters;  // once asked for; ends before the session
    std::unique_ptr<CAddressWatch> addressWatch;  // from Start(), when the configuration follows changes
};

void CTorrentEngine::Impl::AnnounceToDht()
{
    if (!dhtReady || !handle.is_valid()) return;
    LibraryCall("announcing to the DHT", [&] { handle.force_dht_announce(); });
}

void CTorrentEngine::Impl::FoundRouter(const QString& seenAt, const QString& local)
{
    qCInfo(lcEngine) << "behind a router: a peer sees this side at" << seenAt << "instead of" << local
                     << "- opening uTP as well as TCP";
    opensUtp = true;
}

void CTorrentEngine::Impl::FoundFirewall(const QString& silentPeer)
{
    qCInfo(lcEngine) << "behind a firewall on IPv6: the IPv6 peer" << silentPeer
                     << "did not answer and no IPv6 peer reached this side - opening uTP as well as TCP";
    opensUtp = true;
}

void CTorrentEngine::Impl::FollowAddresses(const CAddressWatch::Change& change)
{
    // A gone address leaves connections behind that will never carry a byte
    // again (the library holds them until they time out, minutes later, and
    // meanwhile does not open another to the same peer), and the peers
    // tried while a family had no address count as failed, to be tried
    // again only minutes later. Both are dropped: every connection is closed
    // and the torrent's peer list emptied, then the peers it knew are named
    // to it again. A mere new address beside working ones keeps them.
    const bool startOver = !change.gone.isEmpty() || change.familyAppeared;
    const auto listed = [](const QStringList& addresses) {
        return addresses.isEmpty() ? QStringLiteral("none") : addresses.join(QLatin1Char(' '));
    };
    qCInfo(lcEngine).noquote() << QStringLiteral("the machine's addresses changed (gone: %1; new: %2; now: %3): %4")
                                      .arg(listed(change.gone), listed(change.added), listed(change.now),
                                           startOver ? QStringLiteral("listening and announcing again, "
                                                                      "reconnecting to the peers known")
                                                     : QStringLiteral("listening and announcing on the new ones too"));
    LibraryCall("following the new addresses", [&] {
        // Listening sockets for the new addresses, none for the gone ones;
        // the same set again (the library's own watch may have seen the
        // change first) leaves the sockets as they are.
        Session().reopen_network_sockets(lt::session_handle::reopen_map_ports);
        if (handle.is_valid()) {
            if (startOver) handle.clear_peers();
            handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
        }
        library.NetworkChanged(change.HasIpv4(), change.HasIpv6());
    });
    AnnounceToDht();
    opensUtp = config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always;
}

void CTorrentEngine::Impl::ReadAlerts()
{
    LibraryCall("reading the library's reports", [&] {
        std::vector<lt::alert*> alerts;
        Session().pop_alerts(&alerts);
        for (lt::alert* alert : alerts) Dispatch(alert);
        if (std::exchange(statusArrived, false) && lastStatus) {
            const PayloadStatus snapshot = Snapshot(*lastStatus);
            afterBatch.push_back([this, snapshot] { PublishStatus(snapshot); });
        }
    });
    // Signals go out only after the whole batch is read: a slot may run a
    // nested event loop that reads the next batch, which frees this one.
    const std::vector<std::function<void()>> outcomes = std::exchange(afterBatch, {});
    for (const auto& outcome : outcomes) outcome();
}

void CTorrentEngine::Impl::Dispatch(lt::alert* alert)
{
    if (seedCounters) seedCounters->Read(alert);
    switch (alert->type()) {
    case lt::listen_succeeded_alert::alert_type: return Handle(alert, &Impl::OnListenSucceeded);
    case lt::listen_failed_alert::alert_type: return Handle(alert, &Impl::OnListenFailed);
    case lt::dht_bootstrap_alert::alert_type: return Handle(alert, &Impl::OnDhtBootstrap);
    case lt::state_update_alert::alert_type: return Handle(alert, &Impl::OnStateUpdate);
    case lt::storage_moved_alert::alert_type: return Handle(alert, &Impl::OnStorageMoved);
    case lt::storage_moved_failed_alert::alert_type: return Handle(alert, &Impl::OnStorageMoveFailed);
    case lt::file_error_alert::alert_type: return Handle(alert, &Impl::OnFileError);
    case lt::peer_ban_alert::alert_type: return Handle(alert, &Impl::OnPeerBan);
    case lt::url_seed_alert::alert_type: return Handle(alert, &Impl::OnWebSeed);
    case lt::torrent_checked_alert::alert_type: return Handle(alert, &Impl::OnTorrentChecked);
    default:
        if (alert->category() & lt::alert_category::error) qCWarning(lcEngine) << alert->what() << alert->message().c_str();
    }
}

void CTorrentEngine::Impl::OnListenSucceeded(const lt::listen_succeeded_alert& alert)
{
    if (alert.socket_type != lt::socket_type_t::tcp) return;
    listen.SocketListens(NarrowToWide(alert.address.to_string()), alert.port);
}

void CTorrentEngine::Impl::OnListenFailed(const lt::listen_failed_alert& alert)
{
    qCDebug(lcEngine) << "listening failed:" << alert.message().c_str();
    if (alert.socket_type == lt::socket_type_t::tcp) listen.SocketFailed();
}

void CTorrentEngine::Impl::OnDhtBootstrap(const lt::dht_bootstrap_alert&)
{
    dhtReady = true;
    qCInfo(lcEngine) << "DHT bootstrapped";
    AnnounceToDht();
}

void CTorrentEngine::Impl::OnStateUpdate(const lt::state_update_alert& alert)
{
    for (const lt::torrent_status& status : alert.status) {
        if (status.handle == handle) lastStatus = status;
    }
    statusArrived = true;
}

void CTorrentEngine::Impl::OnStorageMoved(const lt::storage_moved_alert& alert)
{
    if (alert.handle != handle) return;
    const QString folder = moves.Moved(NarrowToWide(alert.storage_path()));
    qCInfo(lcEngine) << "payload moved to" << folder;
    afterBatch.push_back([this, folder] { emit q->storageMoved(folder); });
}

void CTorrentEngine::Impl::OnStorageMoveFailed(const lt::storage_moved_failed_alert& alert)
{
    if (alert.handle != handle) return;
    const QString target = moves.Failed();
    // The library refuses a move onto an existing file without an error code
    // of its own: the check found the file, nothing failed.
    EngineError error = ErrorFromLibrary(alert.error, NarrowToWide(alert.file_path()));
    if (!alert.error) error.kind = EngineError::Kind::FileExists;
    qCWarning(lcEngine) << "move to" << target << "failed:" << alert.message().c_str();
    if (error.kind != EngineError::Kind::FileExists && info) moves.RemovePartialCopy(info->files(), target);
    afterBatch.push_back([this, target, error] { emit q->storageMoveFailed(target, error); });
}

void CTorrentEngine::Impl::OnFileError(const lt::file_error_alert& alert)
{
    if (alert.handle == handle) lastWriteError = alert.error;
    qCWarning(lcEngine) << alert.message().c_str();
}

void CTorrentEngine::Impl::OnPeerBan(const lt::peer_ban_alert& alert)
{
    const QString address = QString::fromStdString(alert.endpoint.address().to_string());
    if (alert.handle == handle && !bannedPeers.contains(address)) bannedPeers.append(address);
    qCInfo(lcEngine) << "peer banned:" << address;
}

void CTorrentEngine::Impl::OnWebSeed(const lt::url_seed_alert& alert)
{
    // A web seed that is down or answers errors is tried again later; one
    // banned for data that failed the piece hashes is dropped for the rest
    // of the run, as a banned peer is.
    qCWarning(lcEngine) << alert.message().c_str();
    if (alert.handle == handle && alert.error == lt::errors::peer_banned) {
        handle.remove_url_seed(alert.server_url());
        qCInfo(lcEngine) << "web seed dropped:" << alert.server_url();
    }
}

void CTorrentEngine::Impl::OnTorrentChecked(const lt::torrent_checked_alert& alert)
{
    // The library's own check (a torrent the check at start cannot take),
    // when the torrent was added to stop once checked: it goes on only with
    // the whole payload.
    if (!libraryCheckHolds || alert.handle != handle || !info) return;
    libraryCheckHolds = false;
    const int present = handle.status(lt::torrent_handle::query_pieces).num_pieces;
    const int total = info->num_pieces();
    qCInfo(lcEngine) << "checked by the library:" << present << "of" << total << "pieces present";
    if (present == total) handle.resume();
    afterBatch.push_back([this, present, total] { emit q->checkedAtStart(present, total); });
}

void CTorrentEngine::Impl::AskForStatus()
{
    if (!handle.is_valid()) {
        if (Carried() || addFailed) PublishStatus(CheckingSnapshot());
        return;
    }
    LibraryCall("asking for status", [&] { Session().post_torrent_updates(); });
}

PayloadStatus CTorrentEngine::Impl::Snapshot(const lt::torrent_status& status) const
{
    PayloadStatus result;
    result.state = StateFromLibraryValue(int(status.state));
    result.progress = status.progress;
    result.numPeers = status.num_peers;
    result.totalDone = status.total_done;
    result.totalSize = info ? info->total_size() : 0;
    // The torrent's receive rate (payload and protocol): the session carries
    // this one torrent only, so it is the session's rate too.
    result.downloadRate = status.download_rate;
    result.uploadRate = status.upload_rate;
    result.totalUploaded = status.total_payload_upload;
    result.failedBytes = status.total_failed_bytes;
    result.bannedPeers = bannedPeers;
    result.stoppedOn = StoppedOn(status);
    return result;
}

PayloadStatus CTorrentEngine::Impl::CheckingSnapshot() const
{
    PayloadStatus result;
    result.totalSize = info ? info->total_size() : 0;
    if (addFailed) {
        result.state = TorrentState::Downloading;
        result.totalDone = 0;
        result.stoppedOn = addFailed;
        return result;
    }
    result.state = TorrentState::CheckingFiles;
    if (startupCheck.Running()) {
        result.progress =
            result.totalSize > 0 ? float(double(startupCheck.BytesChecked()) / double(result.totalSize)) : 0.0f;
        result.totalDone = startupCheck.BytesVerified();
    }
    return result;
}

void CTorrentEngine::Impl::AddCheckedTorrent()
{
    if (!startupCheck.Running()) return;
    const QString savePath = moves.SavePath();
    lt::add_torrent_params params;
    params.ti = std::const_pointer_cast<lt::torrent_info>(info);
    params.save_path = WideToNarrow(savePath);
    params.storage_mode = lt::storage_mode_sparse;
    params.have_pieces = startupCheck.Finish();
    params.flags &= ~lt::torrent_flags::paused;
    if (superSeeding) params.flags |= lt::torrent_flags::super_seeding;
    const int present = params.have_pieces.count();
    qCInfo(lcEngine) << "checked at start:" << present << "of" << info->num_pieces() << "pieces present";
    emit q->checkedAtStart(present, info->num_pieces());
    if (joinOnlyWhenComplete && present < info->num_pieces()) {
        qCInfo(lcEngine) << "the payload is not complete: it stays out of the swarm";
        return;
    }
    lt::error_code ec;
    const std::optional<std::string> thrown = LibraryCall("adding the checked payload", [&] {
        lt::torrent_handle added = Session().add_torrent(std::move(params), ec);
        if (ec || !added.is_valid()) return;
        handle = added;
        diskRetry.Watch(handle);
        // Moves asked for during the check, in order; the save path follows
        // the library's confirmations as for any other move.
        for (const QString& folder : moves.Pending())
            handle.move_storage(WideToNarrow(folder), lt::move_flags_t::fail_if_exist);
    });
    if (thrown || ec || !handle.is_valid()) {
        const std::string why = thrown ? *thrown : ec.message();
        if (!thrown) qCWarning(lcEngine) << "adding the checked payload failed:" << why.c_str();
        addFailed = EngineError{EngineError::Kind::Other, savePath, NarrowToWide(why)};
        return;
    }
    AnnounceToDht();
}

CTorrentEngine::AddOutcome CTorrentEngine::Impl::Add(const QString& torrentFile, const QString& saveFolder)
{
    auto torrent = Load(torrentFile);
    if (!torrent) return Fail(torrent.Reason());
    info = std::move(torrent).Value();
    moves.Start(saveFolder);
    if (CPieceCheck::Applies(*info)) {
        // No resume data is kept: what the folder holds is checked here,
        // on every processor, and the library then takes the result.
        startupCheck.Start(info, WideToNarrow(saveFolder), checkWaitsForStart && !started);
    } else {
        lt::add_torrent_params params;
        params.ti = std::const_pointer_cast<lt::torrent_info>(info);
        params.save_path = WideToNarrow(saveFolder);
        params.storage_mode = lt::storage_mode_sparse;
        params.flags &= ~lt::torrent_flags::paused;  // starts at once; the library checks the folder
        // ... and, for a torrent that joins only when complete, stops before
        // its first announce until OnTorrentChecked has counted the pieces.
        libraryCheckHolds = joinOnlyWhenComplete;
        if (libraryCheckHolds) params.flags |= lt::torrent_flags::stop_when_ready;
        lt::error_code ec;
        lt::torrent_handle added = Session().add_torrent(std::move(params), ec);
        if (ec || !added.is_valid()) {
            info.reset();
            qCWarning(lcEngine) << "adding" << torrentFile << "failed:" << ec.message().c_str();
            return Fail(EngineError{EngineError::Kind::Other, torrentFile, NarrowToWide(ec.message())});
        }
        handle = added;
        diskRetry.Watch(added);
        AnnounceToDht();
    }
    statusTimer.start();
    return NarrowToWide(info->name());
}

EngineError CTorrentEngine::Impl::StoppedOn(const lt::torrent_status& status) const
{
    const QString savePath = moves.SavePath();
    const qint64 stillNeeded = info ? info->total_size() - status.total_done : 0;
    // Paused with an error code (a file that cannot be opened or read, ...).
    if (status.errc) return ErrorFromLibrary(status.errc, savePath, savePath, stillNeeded);
    if (CDiskRetry::StoppedByWrite(status)) {
        if (lastWriteError) return ErrorFromLibrary(lastWriteError, savePath, savePath, stillNeeded);
        // The write error's alert has not been read yet (with plain writes the
        // upload mode can show first): the free space still tells a full disk.
        EngineError error = ErrorFromLibrary(lt::error_code(), savePath, savePath, stillNeeded);
        error.libraryText = QStringLiteral("writing the payload failed");
        return error;
    }
    return {};
}

Result<std::shared_ptr<const lt::torrent_info>, EngineError> CTorrentEngine::Impl::Load(
    const QString& torrentFile) const
{
    const QByteArray data = CTorrentEngine::LoadTorrentFile(torrentFile);
    if (data.isEmpty()) {
        const QFileInfo file(torrentFile);
        const bool readable = file.isFile() && file.isReadable();
        return Fail(EngineError{readable ? EngineError::Kind::TorrentCorrupt : EngineError::Kind::TorrentUnreadable,
                                torrentFile, {}});
    }
    lt::error_code ec;
    auto torrent = std::make_shared<const lt::torrent_info>(lt::span<const char>(data.constData(), data.size()), ec,
                                                            lt::from_span);
    if (ec) {
        qCWarning(lcEngine) << "the library refuses the torrent" << torrentFile << ":" << ec.message().c_str();
        return Fail(EngineError{EngineError::Kind::TorrentInvalid, torrentFile, NarrowToWide(ec.message())});
    }
    return std::shared_ptr<const lt::torrent_info>(std::move(torrent));
}

CTorrentEngine::CTorrentEngine(const SessionConfig& config, QObject* parent)
    : IPayloadEngine(parent), d(std::make_unique<Impl>(this, config))
{
    qRegisterMetaType<PayloadStatus>();
    qRegisterMetaType<EngineError>();
    connect(&d->statusTimer, &QTimer::timeout, this, [this] { d->AskForStatus(); });
}

CTorrentEngine::~CTorrentEngine()
{
    d->startupCheck.Cancel();
    // No report may be queued for an engine that is going away.
    d->library.Silence();
}

void CTorrentEngine::Start()
{
    if (!d->listen.Start()) return;
    if (d->config.followAddressChanges) {
        d->addressWatch = std::make_unique<CAddressWatch>(
            this, [this](const CAddressWatch::Change& change) { d->FollowAddresses(change); });
        d->addressWatch->Start();
    }
    d->started = true;
    d->startupCheck.Release();  // a check at start that waited for this
}

bool CTorrentEngine::StartAndWait(int timeoutMs)
{
    QEventLoop loop;
    bool listens = false;
    const QMetaObject::Connection done = connect(this, &CTorrentEngine::listenFinished, &loop, [&](bool outcome) {
        listens = outcome;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    Start();
    if (d->listen.Waiting()) loop.exec();
    disconnect(done);
    return listens || d->listen.Listens();
}

int CTorrentEngine::ListenPort() const { return d->listen.Port(); }

QByteArray CTorrentEngine::LoadTorrentFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    lt::error_code ec;
    const lt::bdecode_node decoded = lt::bdecode(lt::span<const char>(data.constData(), data.size()), ec);
    if (ec) return {};
    return data;
}

CTorrentEngine::AddOutcome CTorrentEngine::AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder)
{
    if (d->Carried() || d->addFailed) return Fail(EngineError{EngineError::Kind::AlreadyAdded, torrentFile, {}});
    std::optional<AddOutcome> outcome;
    const std::optional<std::string> thrown =
        LibraryCall("adding the payload", [&] { outcome = d->Add(torrentFile, saveFolder); });
    if (!thrown) return std::move(*outcome);
    d->info.reset();
    d->startupCheck.Cancel();
    return Fail(EngineError{EngineError::Kind::Other, torrentFile, NarrowToWide(*thrown)});
}

bool CTorrentEngine::HasTorrent() const { return d->Carried(); }

void CTorrentEngine::SetJoinOnlyWhenComplete(bool on) { d->joinOnlyWhenComplete = on; }

void CTorrentEngine::SetCheckWaitsForStart(bool on) { d->checkWaitsForStart = on; }

PayloadStatus CTorrentEngine::GetStatus() const
{
    if (!d->handle.is_valid()) return d->Carried() || d->addFailed ? d->CheckingSnapshot() : PayloadStatus{};
    PayloadStatus snapshot;
    LibraryCall("taking a status snapshot", [&] { snapshot = d->Snapshot(d->handle.status()); });
    return snapshot;
}

bool CTorrentEngine::OpensUtp() const
{
    return d->opensUtp;
}

PeerLinkTally CTorrentEngine::GetPeerLinks() const
{
    if (!d->handle.is_valid()) return {};
    LibraryCall("listing the peers", [&] {
        std::vector<lt::peer_info> peers;
        d->handle.get_peer_info(peers);
        d->peerLinks.Update(peers);
    });
    return d->peerLinks.Tally();
}

int CTorrentEngine::GetNumFiles() const { return d->info ? d->info->num_files() : 0; }

qint64 CTorrentEngine::GetTotalSize() const { return d->info ? d->info->total_size() : 0; }

QString CTorrentEngine::SavePath() const { return d->moves.SavePath(); }

bool CTorrentEngine::IsMoving() const { return d->moves.IsMoving(); }

bool CTorrentEngine::IsPayloadFolder(const QString& folder) const { return d->moves.IsPayloadFolder(folder); }

void CTorrentEngine::SetRateLimits(int bytesPerSecond)
{
    LibraryCall("setting the rate limits", [&] {
        lt::settings_pack download;
        download.set_int(lt::settings_pack::download_rate_limit, bytesPerSecond);
        d->Session().apply_settings(std::move(download));
        lt::settings_pack upload;
        upload.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond);
        d->Session().apply_settings(std::move(upload));
    });
}

int CTorrentEngine::DownloadRateLimit() const
{
    int limit = 0;
    LibraryCall("reading the download limit",
                [&] { limit = d->Session().get_settings().get_int(lt::settings_pack::download_rate_limit); });
    return limit;
}

int CTorrentEngine::UploadRateLimit() const
{
    int limit = 0;
    LibraryCall("reading the upload limit",
                [&] { limit = d->Session().get_settings().get_int(lt::settings_pack::upload_rate_limit); });
    return limit;
}

void CTorrentEngine::SetSuperSeeding(bool on)
{
    if (d->startupCheck.Running()) d->superSeeding = on;
    if (!d->handle.is_valid()) return;
    LibraryCall("switching super-seeding", [&] {
        if (on) {
            d->handle.set_flags(lt::torrent_flags::super_seeding);
        } else {
            d->handle.unset_flags(lt::torrent_flags::super_seeding);
        }
    });
}

bool CTorrentEngine::IsSuperSeeding() const
{
    if (d->startupCheck.Running()) return d->superSeeding;
    if (!d->handle.is_valid()) return false;
    bool on = false;
    LibraryCall("reading super-seeding", [&] { on = bool(d->handle.flags() & lt::torrent_flags::super_seeding); });
    return on;
}

void CTorrentEngine::MoveStorage(const QString& newFolder)
{
    if (IsPayloadFolder(newFolder)) {
        qCInfo(lcEngine) << "the payload is in" << newFolder << "already; nothing to move";
        return;
    }
    if (d->startupCheck.Running()) {
        // Carried out once the check is over, on the files it checked.
        d->moves.Asked(newFolder);
        return;
    }
    if (!d->handle.is_valid()) return;
    const std::optional<std::string> thrown = LibraryCall("moving the payload", [&] {
        // The library never replaces a file in the new folder: the move fails
        // instead, and the payload stays where it is.
        d->handle.move_storage(WideToNarrow(newFolder), lt::move_flags_t::fail_if_exist);
        d->moves.Asked(newFolder);
    });
    if (thrown) {
        const EngineError error{EngineError::Kind::Other, newFolder, NarrowToWide(*thrown)};
        QMetaObject::invokeMethod(
            this, [this, newFolder, error] { emit storageMoveFailed(newFolder, error); }, Qt::QueuedConnection);
    }
}

void CTorrentEngine::SetStatusInterval(int milliseconds) { d->statusTimer.setInterval(milliseconds); }

void CTorrentEngine::CountSeedMetrics()
{
    if (!d->seedCounters) d->seedCounters = std::make_unique<CSeedCounters>(d->Session());
}

SeedMetrics CTorrentEngine::GetSeedMetrics() const
{
    if (!d->seedCounters) return {};
    SeedMetrics metrics;
    LibraryCall("measuring the seed",
                [&] { metrics = MeasureSeed(d->handle, *d->seedCounters, int(d->bannedPeers.size())); });
    const PayloadStatus status = GetStatus();
    if (status.totalSize > 0) metrics.payloadComplete = double(status.totalDone) / double(status.totalSize);
    metrics.uploadLimit = UploadRateLimit();
    return metrics;
}
