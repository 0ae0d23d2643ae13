/*
 * Carries one torrent through a libtorrent session and reports its status, moves and errors. A
 * torrent is either handed to the library at once or, where CPieceCheck applies, checked by
 * startupCheck first and added by AddCheckedTorrent; until then handle is invalid and the status
 * comes from CheckingSnapshot. Alert handlers keep what they learn in shared fields such as
 * lastStatus and lastWriteError, from which Snapshot and StoppedOn build the published status.
 * Start opens the listening sockets and releases a check that was told to wait for it.
 */
#include "PayloadSession.h"

#include "AddressWatch.h"
#include "DiskRetry.h"
#include "EngineLog.h"
#include "LibraryCall.h"
#include "LibraryError.h"
#include "LibraryState.h"
#include "LibrarySession.h"
#include "LinkOutage.h"
#include "ListenNegotiation.h"
#include "PayloadMoves.h"
#include "PieceCheck.h"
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

CPayloadSession::CPayloadSession(QObject* owner, const SessionConfig& sessionConfig,
                                 CLibrarySession::Additions additions)
    : context(owner),
      config(sessionConfig),
      library(
          config, owner, [this] { alerts.Read(); },
          [this](const QString& seenAt, const QString& local) { FoundRouter(seenAt, local); },
          [this](const QString& silentPeer) { FoundFirewall(silentPeer); }, std::move(additions)),
      alerts([this]() -> lt::session& { return Session(); }),
      listen(
          config, [this]() -> lt::session& { return Session(); }, owner,
          [this](bool listens) {
              // Set only while StartAndWait runs. It notes the outcome and tells the local loop to
              // quit, but the loop returns only after this callback is through, so ListenFinished
              // has run by then too.
              if (listenWait) listenWait(listens);
              ListenFinished(listens);
          }),
      startupCheck(owner, [this] { AddCheckedTorrent(); }),
      diskRetry(std::chrono::seconds(config.diskRetrySeconds))
{
    statusTimer.setInterval(StatusIntervalMs);
    alerts.On<lt::listen_succeeded_alert>([this](const auto& alert) { OnListenSucceeded(alert); });
    alerts.On<lt::listen_failed_alert>([this](const auto& alert) { OnListenFailed(alert); });
    alerts.On<lt::dht_bootstrap_alert>([this](const auto& alert) { OnDhtBootstrap(alert); });
    alerts.On<lt::state_update_alert>([this](const auto& alert) { OnStateUpdate(alert); });
    alerts.On<lt::storage_moved_alert>([this](const auto& alert) { OnStorageMoved(alert); });
    alerts.On<lt::storage_moved_failed_alert>([this](const auto& alert) { OnStorageMoveFailed(alert); });
    alerts.On<lt::file_error_alert>([this](const auto& alert) { OnFileError(alert); });
    alerts.On<lt::peer_ban_alert>([this](const auto& alert) { OnPeerBan(alert); });
    alerts.On<lt::url_seed_alert>([this](const auto& alert) { OnWebSeed(alert); });
    alerts.On<lt::peer_connect_alert>([this](const auto& alert) { OnPeerConnect(alert); });
    alerts.On<lt::peer_disconnected_alert>([this](const auto& alert) { OnPeerDisconnected(alert); });
    // Reading and clearing the flag in one step gives one snapshot per batch, however many state
    // updates it held, and none for a batch without any. lastStatus is empty until an update has
    // named this torrent.
    alerts.OnBatchRead([this] {
        if (std::exchange(statusArrived, false) && lastStatus) {
            const PayloadStatus snapshot = Snapshot(*lastStatus);
            // The snapshot is captured by value, so a later change to lastStatus does not alter
            // what is published.
            alerts.After([this, snapshot] { PublishStatus(snapshot); });
        }
    });
    // Registered so that Qt can copy both types when a queued connection carries them as
    // arguments.
    qRegisterMetaType<PayloadStatus>();
    qRegisterMetaType<EngineError>();
    // With context as the receiver, Qt drops this connection when that object is destroyed.
    QObject::connect(&statusTimer, &QTimer::timeout, context, [this] { AskForStatus(); });
}

CPayloadSession::~CPayloadSession()
{
    // The check holds a callback into this object, so it is cancelled while the members are still
    // alive.
    startupCheck.Cancel();
    // No report may be queued for an engine that is going away.
    library.Silence();
}

// Needs a bootstrapped DHT and an added torrent, which may come in either order. OnDhtBootstrap
// and both places that add the torrent therefore call it, and the call that finds both conditions
// met announces.
void CPayloadSession::AnnounceToDht()
{
    if (!dhtReady || !handle.is_valid()) return;
    LibraryCall("announcing to the DHT", [&] { handle.force_dht_announce(); });
}

// The finding holds until FollowAddresses puts opensUtp back to its configured value.
void CPayloadSession::FoundRouter(const QString& seenAt, const QString& local)
{
    qCInfo(lcEngine) << "behind a router: a peer sees this side at" << seenAt << "instead of" << local
                     << "- opening uTP as well as TCP";
    opensUtp = true;
}

// Sets the same flag as FoundRouter: either finding is enough, and a second one changes nothing.
void CPayloadSession::FoundFirewall(const QString& silentPeer)
{
    qCInfo(lcEngine) << "behind a firewall on IPv6: the IPv6 peer" << silentPeer
                     << "did not answer and no IPv6 peer reached this side - opening uTP as well as TCP";
    opensUtp = true;
}

// Lets linkOutage turn the change into one of four steps. LinkDown holds new connection attempts
// and reopens the sockets, no more; the other three also announce again, and StartOver empties the
// peer list before that.
void CPayloadSession::FollowAddresses(const CAddressWatch::Change& change)
{
    // A gone address leaves connections behind that will never carry a byte
    // again (the library holds them until they time out, minutes later, and
    // meanwhile does not open another to the same peer), and the peers
    // tried while a family had no address count as failed, to be tried
    // again only minutes later. Both are dropped: every connection is closed
    // and the torrent's peer list emptied, then the peers it knew are named
    // to it again. A mere new address beside working ones keeps them, and so
    // does a link that drops and returns with its addresses (CLinkOutage).
    const CLinkOutage::Step step = linkOutage.Read(change.gone, change.added, change.now, change.familyAppeared);
    const auto listed = [](const QStringList& addresses) {
        return addresses.isEmpty() ? QStringLiteral("none") : addresses.join(QLatin1Char(' '));
    };
    const auto whatFollows = [step] {
        switch (step) {
        case CLinkOutage::Step::Follow: return QStringLiteral("listening and announcing on the new ones too");
        case CLinkOutage::Step::StartOver:
            return QStringLiteral("listening and announcing again, reconnecting to the peers known");
        case CLinkOutage::Step::LinkDown:
            return QStringLiteral("the link is down: the connections are kept, no new one is tried until it returns");
        case CLinkOutage::Step::LinkBack:
            return QStringLiteral("the link is back: the connections carry on, announcing again and trying the peers known");
        }
        // Serves a value the switch does not name, so that every path returns a string.
        return QString();
    };
    qCInfo(lcEngine).noquote() << QStringLiteral("the machine's addresses changed (gone: %1; new: %2; now: %3): %4")
                                      .arg(listed(change.gone), listed(change.added), listed(change.now), whatFollows());
    LibraryCall("following the new addresses", [&] {
        // Called on every change, not just when the link drops: any step other than LinkDown
        // passes false and so lifts an earlier hold.
        library.HoldConnectionAttempts(step == CLinkOutage::Step::LinkDown);
        // Listening sockets for the new addresses, none for the gone ones;
        // the same set again (the library's own watch may have seen the
        // change first) leaves the sockets as they are.
        Session().reopen_network_sockets(lt::session_handle::reopen_map_ports);
        // Announces could not get out without a link; the later change that brings it back makes
        // them.
        if (step == CLinkOutage::Step::LinkDown) return;
        if (handle.is_valid()) {
            // Must come before the announce, or peers returned by a tracker could be cleared along
            // with the old ones.
            if (step == CLinkOutage::Step::StartOver) handle.clear_peers();
            // Zero seconds and tracker index -1 mean at once and to every tracker. The flag
            // overrides the minimum interval a tracker asks for, which could otherwise put the
            // announce off.
            handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
        }
        library.NetworkChanged(change.HasIpv4(), change.HasIpv6());
    });
    // The return above leaves only the lambda, so the step is tested again here.
    if (step == CLinkOutage::Step::LinkDown) return;
    AnnounceToDht();
    // What FoundRouter or FoundFirewall learnt applied to the old addresses. The flag falls back
    // to the configuration: true if uTP is enabled and outgoing uTP is set to Always, false
    // otherwise until a new finding.
    opensUtp = config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always;
}

// The library reports its TCP and uTP sockets separately; counting both would record the same
// address twice. The first TCP socket passed on starts a 100 ms wait for the others, after which
// the negotiation concludes.
void CPayloadSession::OnListenSucceeded(const lt::listen_succeeded_alert& alert)
{
    if (alert.socket_type != lt::socket_type_t::tcp) return;
    listen.SocketListens(NarrowToWide(alert.address.to_string()), alert.port);
}

// A failure is not yet the outcome. SocketFailed waits 500 ms, and a socket that listens by then,
// on a later port for example, still counts when the negotiation concludes.
void CPayloadSession::OnListenFailed(const lt::listen_failed_alert& alert)
{
    qCDebug(lcEngine) << "listening failed:" << alert.message().c_str();
    if (alert.socket_type == lt::socket_type_t::tcp) listen.SocketFailed();
}

void CPayloadSession::OnDhtBootstrap(const lt::dht_bootstrap_alert&)
{
    // Set before the call below, which does nothing without it. A torrent added later finds the
    // flag set and announces itself.
    dhtReady = true;
    qCInfo(lcEngine) << "DHT bootstrapped";
    AnnounceToDht();
}

// Keeps the newest status and leaves publishing to the batch callback. The library lists only
// torrents that changed, so an update may not name this one; statusArrived is set all the same,
// and the earlier lastStatus is published again.
void CPayloadSession::OnStateUpdate(const lt::state_update_alert& alert)
{
    for (const lt::torrent_status& status : alert.status) {
        if (status.handle == handle) lastStatus = status;
    }
    statusArrived = true;
}

void CPayloadSession::OnStorageMoved(const lt::storage_moved_alert& alert)
{
    if (alert.handle != handle) return;
    // The move is recorded before StorageMoved is passed on, so the save path is already the new
    // one when the engine hears of it.
    const QString folder = moves.Moved(NarrowToWide(alert.storage_path()));
    qCInfo(lcEngine) << "payload moved to" << folder;
    alerts.After([this, folder] { StorageMoved(folder); });
}

// Ends the pending move and reports why it failed. The kind of error also decides whether anything
// is deleted in the target folder.
void CPayloadSession::OnStorageMoveFailed(const lt::storage_moved_failed_alert& alert)
{
    if (alert.handle != handle) return;
    const QString target = moves.Failed();
    // The library refuses a move onto an existing file without an error code
    // of its own: the check found the file, nothing failed.
    EngineError error = ErrorFromLibrary(alert.error, NarrowToWide(alert.file_path()));
    if (!alert.error) error.kind = EngineError::Kind::FileExists;
    qCWarning(lcEngine) << "move to" << target << "failed:" << alert.message().c_str();
    // With FileExists the files in the target were there before the move and must stay. After any
    // other failure the target may hold a partial copy, which is removed by the torrent's own file
    // list; without info there is no such list.
    if (error.kind != EngineError::Kind::FileExists && info) moves.RemovePartialCopy(info->files(), target);
    alerts.After([this, target, error] { StorageMoveFailed(target, error); });
}

void CPayloadSession::OnFileError(const lt::file_error_alert& alert)
{
    // Kept for StoppedOn, which needs it when a failed write has stopped the download but the
    // status carries no error code.
    if (alert.handle == handle) lastWriteError = alert.error;
    qCWarning(lcEngine) << alert.message().c_str();
}

void CPayloadSession::OnPeerBan(const lt::peer_ban_alert& alert)
{
    const QString address = QString::fromStdString(alert.endpoint.address().to_string());
    // The list holds addresses without ports, each once: a peer banned on ports 6881 and 6882 of
    // one address gives a single entry.
    if (alert.handle == handle && !bannedPeers.contains(address)) bannedPeers.append(address);
    qCInfo(lcEngine) << "peer banned:" << address;
}

void CPayloadSession::OnWebSeed(const lt::url_seed_alert& alert)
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

// MakeSettingsPack asks for the connect category only when the debug log is on, so these alerts
// are not normally requested. The same goes for OnPeerDisconnected.
void CPayloadSession::OnPeerConnect(const lt::peer_connect_alert& alert)
{
    qCDebug(lcEngine) << alert.message().c_str();
}

void CPayloadSession::OnPeerDisconnected(const lt::peer_disconnected_alert& alert)
{
    qCDebug(lcEngine) << alert.message().c_str();
}

// Runs on each tick of statusTimer. Without a valid handle the library has nothing to report, so a
// running check or a failed add is published directly. Otherwise the answer comes later as a
// state_update_alert, through OnStateUpdate and the batch callback.
void CPayloadSession::AskForStatus()
{
    if (!handle.is_valid()) {
        if (Carried() || addFailed) PublishStatus(CheckingSnapshot());
        return;
    }
    LibraryCall("asking for status", [&] { Session().post_torrent_updates(); });
}

// Used for statuses that arrive by alert and for the one GetStatus reads directly, so both fill
// the same fields in the same way.
PayloadStatus CPayloadSession::Snapshot(const lt::torrent_status& status) const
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
    // Counts payload bytes only, while uploadRate includes protocol traffic, so the total can grow
    // more slowly than the rate suggests.
    result.totalUploaded = status.total_payload_upload;
    result.failedBytes = status.total_failed_bytes;
    result.bannedPeers = bannedPeers;
    result.stoppedOn = StoppedOn(status);
    return result;
}

// Stands in for Snapshot while the library has no torrent to ask about.
PayloadStatus CPayloadSession::CheckingSnapshot() const
{
    PayloadStatus result;
    result.totalSize = info ? info->total_size() : 0;
    // A failed add is shown as a download that stopped with nothing done, so the reason travels in
    // stoppedOn like that of any other stop.
    if (addFailed) {
        result.state = TorrentState::Downloading;
        result.totalDone = 0;
        result.stoppedOn = addFailed;
        return result;
    }
    result.state = TorrentState::CheckingFiles;
    if (startupCheck.Running()) {
        // Dividing as double keeps the fraction that integer division would lose: 512 MiB checked
        // of 2 GiB gives 0.25. A total of zero gives 0 instead of a division by zero.
        result.progress =
            result.totalSize > 0 ? float(double(startupCheck.BytesChecked()) / double(result.totalSize)) : 0.0f;
        // Taken from a different counter than progress: bytes verified, not bytes checked, so the
        // two need not agree.
        result.totalDone = startupCheck.BytesVerified();
    }
    return result;
}

// Called when startupCheck is done. Hands the library the pieces found, then passes on the moves
// requested meanwhile. Nobody waits for a return value, so a failure is left in addFailed.
void CPayloadSession::AddCheckedTorrent()
{
    // A call that arrives when no check is running, as after Cancel, must not add anything.
    if (!startupCheck.Running()) return;
    const QString savePath = moves.SavePath();
    lt::add_torrent_params params;
    // The library's field takes a pointer to non-const, while info is held as const; the cast only
    // bridges the types.
    params.ti = std::const_pointer_cast<lt::torrent_info>(info);
    params.save_path = WideToNarrow(savePath);
    params.storage_mode = lt::storage_mode_sparse;
    // The library takes these pieces as present instead of checking the files itself.
    params.have_pieces = startupCheck.Finish();
    // The library's default flags include paused, so the torrent would otherwise be added paused.
    params.flags &= ~lt::torrent_flags::paused;
    Preparing(params, true);
    // Counted now because params is moved into the library further down and must not be read after
    // that.
    const int present = params.have_pieces.count();
    qCInfo(lcEngine) << "checked at start:" << present << "of" << info->num_pieces() << "pieces present";
    CheckedAtStart(present, info->num_pieces());
    // A refusal is not an error: the torrent stays out of the session, handle stays invalid and
    // addFailed stays unset.
    if (!Joins(present, info->num_pieces())) return;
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
    // The add can fail in three ways: an exception, an error code or an invalid handle. An
    // exception's text takes precedence, as ec may then say nothing.
    if (thrown || ec || !handle.is_valid()) {
        const std::string why = thrown ? *thrown : ec.message();
        if (!thrown) qCWarning(lcEngine) << "adding the checked payload failed:" << why.c_str();
        // The next tick of statusTimer publishes this through CheckingSnapshot, and
        // AddPayloadTorrent refuses a further torrent while it is set.
        addFailed = EngineError{EngineError::Kind::Other, savePath, NarrowToWide(why)};
        return;
    }
    AnnounceToDht();
}

// Runs inside the LibraryCall of AddPayloadTorrent, which cleans up after an exception. Returns
// the torrent's name once it is added or its check is under way; in the second case the add itself
// can still fail later.
CPayloadSession::AddOutcome CPayloadSession::Add(const QString& torrentFile, const QString& saveFolder)
{
    auto torrent = Load(torrentFile);
    if (!torrent) return Fail(torrent.Reason());
    info = std::move(torrent).Value();
    // The folder is recorded before either path begins, since AddCheckedTorrent and StoppedOn read
    // it back from moves.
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
        Preparing(params, false);
        lt::error_code ec;
        lt::torrent_handle added = Session().add_torrent(std::move(params), ec);
        if (ec || !added.is_valid()) {
            // A failed add leaves no torrent information behind, just as AddPayloadTorrent drops
            // it after an exception.
            info.reset();
            qCWarning(lcEngine) << "adding" << torrentFile << "failed:" << ec.message().c_str();
            return Fail(EngineError{EngineError::Kind::Other, torrentFile, NarrowToWide(ec.message())});
        }
        handle = added;
        diskRetry.Watch(added);
        AnnounceToDht();
    }
    // Started on both paths, because progress has to be published during the check as well as
    // after the add.
    statusTimer.start();
    return NarrowToWide(info->name());
}

// Tells why the download stands still. The torrent's own error code comes first, then a stop
// caused by a failed write; an empty error means that neither applies.
EngineError CPayloadSession::StoppedOn(const lt::torrent_status& status) const
{
    const QString savePath = moves.SavePath();
    // Bytes still missing, for comparison with the free space: 10 GiB in total with 4 GiB done
    // leaves 6 GiB.
    const qint64 stillNeeded = info ? info->total_size() - status.total_done : 0;
    // Paused with an error code (a file that cannot be opened or read, ...).
    if (status.errc) return ErrorFromLibrary(status.errc, savePath, savePath, stillNeeded);
    if (CDiskRetry::StoppedByWrite(status)) {
        if (lastWriteError) return ErrorFromLibrary(lastWriteError, savePath, savePath, stillNeeded);
        // The write error's alert has not been read yet (with plain writes the
        // upload mode can show first): the free space still tells a full disk.
        EngineError error = ErrorFromLibrary(lt::error_code(), savePath, savePath, stillNeeded);
        // The error code passed above is empty and has no useful text, so a fixed one is set.
        error.libraryText = QStringLiteral("writing the payload failed");
        return error;
    }
    return {};
}

// Sorts failures into three kinds: a file that cannot be read, one that is not valid bencoding,
// and one that decodes but is refused by the library as a torrent.
Result<std::shared_ptr<const lt::torrent_info>, EngineError> CPayloadSession::Load(
    const QString& torrentFile) const
{
    const QByteArray data = LoadTorrentFile(torrentFile);
    if (data.isEmpty()) {
        // Empty data covers both a failed open and a failed decode, so the file itself is looked
        // at to tell them apart. An empty but readable file counts as corrupt.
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

void CPayloadSession::Start()
{
    // The negotiation starts only once, so a second call ends here and does not create another
    // address watch.
    if (!listen.Start()) return;
    if (config.followAddressChanges) {
        addressWatch = std::make_unique<CAddressWatch>(
            context, [this](const CAddressWatch::Change& change) { FollowAddresses(change); });
        addressWatch->Start();
    }
    // From here on, Add starts its check without waiting.
    started = true;
    startupCheck.Release();  // a check at start that waited for this
}

// Blocks the caller but keeps events running in a local loop, since the listening outcome arrives
// through timers and alerts. A timeout ends only the wait; the negotiation goes on and may still
// succeed.
bool CPayloadSession::StartAndWait(int timeoutMs)
{
    QEventLoop loop;
    bool listens = false;
    listenWait = [&](bool outcome) {
        listens = outcome;
        loop.quit();
    };
    // The loop is also the timer's context, so a timeout still pending when this function returns
    // is dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    Start();
    // On a repeated call the outcome may be known already; nothing would then end the loop before
    // the timeout.
    if (listen.Waiting()) loop.exec();
    // The function refers to local variables, so it must be gone before they are.
    listenWait = nullptr;
    return listens || listen.Listens();
}

QByteArray CPayloadSession::LoadTorrentFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    lt::error_code ec;
    // Decoded only to see whether the bytes are well-formed bencoding; the result is dropped and
    // the raw bytes are returned.
    const lt::bdecode_node decoded = lt::bdecode(lt::span<const char>(data.constData(), data.size()), ec);
    if (ec) return {};
    return data;
}

CPayloadSession::AddOutcome CPayloadSession::AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder)
{
    // One torrent per session: a second is refused, even after the first failed to be added
    // following its check.
    if (Carried() || addFailed) return Fail(EngineError{EngineError::Kind::AlreadyAdded, torrentFile, {}});
    // Stays empty if Add throws, so it may be read only when thrown is empty.
    std::optional<AddOutcome> outcome;
    const std::optional<std::string> thrown =
        LibraryCall("adding the payload", [&] { outcome = Add(torrentFile, saveFolder); });
    if (!thrown) return std::move(*outcome);
    info.reset();
    // The exception may have come after the check began; left running, it would go on to add a
    // torrent whose info is gone.
    startupCheck.Cancel();
    return Fail(EngineError{EngineError::Kind::Other, torrentFile, NarrowToWide(*thrown)});
}

// Asks the library directly and waits for its answer, unlike AskForStatus. Before anything is
// added, or if the call throws, the result is a default status.
PayloadStatus CPayloadSession::GetStatus() const
{
    if (!handle.is_valid()) return Carried() || addFailed ? CheckingSnapshot() : PayloadStatus{};
    PayloadStatus snapshot;
    LibraryCall("taking a status snapshot", [&] { snapshot = Snapshot(handle.status()); });
    return snapshot;
}

// Applies one limit in bytes per second to each direction separately, so 1000 allows 1000 down and
// 1000 up. The library takes 0 as unlimited. If the first call throws, the upload limit is left as
// it was.
void CPayloadSession::SetRateLimits(int bytesPerSecond)
{
    LibraryCall("setting the rate limits", [&] {
        lt::settings_pack download;
        download.set_int(lt::settings_pack::download_rate_limit, bytesPerSecond);
        Session().apply_settings(std::move(download));
        lt::settings_pack upload;
        upload.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond);
        Session().apply_settings(std::move(upload));
    });
}

// Reads the value back from the session. A failed call gives 0, which is also the library's value
// for no limit.
int CPayloadSession::DownloadRateLimit() const
{
    int limit = 0;
    LibraryCall("reading the download limit",
                [&] { limit = Session().get_settings().get_int(lt::settings_pack::download_rate_limit); });
    return limit;
}

int CPayloadSession::UploadRateLimit() const
{
    int limit = 0;
    LibraryCall("reading the upload limit",
                [&] { limit = Session().get_settings().get_int(lt::settings_pack::upload_rate_limit); });
    return limit;
}

// Only requests the move. The library works on it in the background, and the result comes through
// OnStorageMoved or OnStorageMoveFailed. During the start-up check the request is queued for
// AddCheckedTorrent instead.
void CPayloadSession::MoveStorage(const QString& newFolder)
{
    if (IsPayloadFolder(newFolder)) {
        qCInfo(lcEngine) << "the payload is in" << newFolder << "already; nothing to move";
        return;
    }
    if (startupCheck.Running()) {
        // Carried out once the check is over, on the files it checked.
        moves.Asked(newFolder);
        return;
    }
    if (!handle.is_valid()) return;
    const std::optional<std::string> thrown = LibraryCall("moving the payload", [&] {
        // The library never replaces a file in the new folder: the move fails
        // instead, and the payload stays where it is.
        handle.move_storage(WideToNarrow(newFolder), lt::move_flags_t::fail_if_exist);
        // Recorded after the library has accepted the request, so one that throws leaves no
        // pending move behind.
        moves.Asked(newFolder);
    });
    if (thrown) {
        const EngineError error{EngineError::Kind::Other, newFolder, NarrowToWide(*thrown)};
        // Queued so that the caller hears of the failure after this method has returned, as with
        // failures the library reports later. Folder and error are copied, because the arguments
        // may be gone by then.
        QMetaObject::invokeMethod(
            context, [this, newFolder, error] { StorageMoveFailed(newFolder, error); }, Qt::QueuedConnection);
    }
}
