#include "TorrentEngine.h"

#include "EngineLog.h"
#include "LibraryError.h"
#include "LibraryState.h"
#include "LibtorrentSettings.h"
#include "PeerLinkCount.h"
#include "PieceCheck.h"
#include "RouterWatch.h"
#include "SeedCounters.h"
#include "SeedMeasure.h"
#include "TextConvert.h"

#include <QDir>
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
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace lt = libtorrent;
using Clock = std::chrono::steady_clock;

namespace {
bool InUploadModeWhileDownloading(const lt::torrent_status& status)
{
    return (status.flags & lt::torrent_flags::upload_mode) && status.state != lt::torrent_status::seeding &&
           status.state != lt::torrent_status::finished;
}

// Whether 'port' is the configured first port or one of the retries after it
// (any port when the configuration asks for none in particular).
bool InConfiguredRange(const SessionConfig& config, int port)
{
    const auto configured = SplitHostPort(config.listenInterfaces);
    const int first = configured ? configured->second : 0;
    if (first == 0) return true;
    return port >= first && port <= first + config.maxRetryPortBind;
}

// How long a failed listen attempt may still be followed by a success on a
// later port of the range before the outcome is taken as a failure.
constexpr int kListenSettleMs = 500;
constexpr int kListenGiveUpMs = 5000;
// How soon a finished check at start is taken up: a small part of the check
// of even a small payload.
constexpr int kCheckPollMs = 10;
}  // namespace

class CTorrentEngine::Impl {
public:
    Impl(CTorrentEngine* owner, const SessionConfig& sessionConfig) : q(owner), config(sessionConfig)
    {
        statusTimer.setInterval(StatusIntervalMs);
        checkPoll.setInterval(kCheckPollMs);
        // Making a session takes a while (among other things it reads the
        // system's certificate store); it is made on a thread of its own
        // while the caller goes on, and the first use waits for it.
        making = std::async(std::launch::async, [this] {
            lt::session_params params = MakeSessionParams(config);
            if (config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::BehindRouter) {
                // Told on one of the library's threads, once the watch has
                // turned outgoing uTP on.
                params.extensions.push_back(std::make_shared<CRouterWatch>([this](const std::string& seenAt,
                                                                                  const std::string& local) {
                    const QString seen = QString::fromStdString(seenAt), own = QString::fromStdString(local);
                    QMetaObject::invokeMethod(q, [this, seen, own] { FoundRouter(seen, own); }, Qt::QueuedConnection);
                }));
            }
            auto made = std::make_unique<lt::session>(std::move(params));
            if (const std::optional<lt::ip_filter> filter = MakePeerClassFilter(config))
                made->set_peer_class_filter(*filter);
            // Called on one of the library's threads whenever reports wait:
            // the reading itself is queued onto the engine's thread.
            made->set_alert_notify(
                [this] { QMetaObject::invokeMethod(q, [this] { ReadAlerts(); }, Qt::QueuedConnection); });
            return made;
        });
    }

    // The session, once made.
    lt::session& Session()
    {
        if (!session) session = making.get();
        return *session;
    }

    // Reads every report the library has queued; runs on the engine's thread.
    void ReadAlerts();
    // A peer sees this side at 'seenAt', not at its own address 'local':
    // behind a router, where the connections this side opens use uTP as
    // well from now on (turned on by the router watch).
    void FoundRouter(const QString& seenAt, const QString& local);
    // Settles the listening outcome once (further calls do nothing).
    void ConcludeListen();
    // Asks the peers of the payload from the DHT now and announces it there.
    // A torrent added before the DHT ran is otherwise first announced at
    // the library's periodic DHT announce, a quarter of an hour later.
    void AnnounceToDht();

    PayloadStatus Snapshot(const lt::torrent_status& status) const;
    EngineError StoppedOn(const lt::torrent_status& status) const;
    // Takes a stopped download up again every diskRetrySeconds.
    void RetryWhenStopped(const lt::torrent_status& status);

    // After a failed move: the files the move began to write in 'target'.
    // Nothing of that name was there before (the move refuses to replace a
    // file), so whatever is there now is the move's unfinished copy.
    void RemovePartialCopy(const QString& target) const;

    Result<std::shared_ptr<const lt::torrent_info>, EngineError> Load(const QString& torrentFile) const;

    // The payload is carried from the moment it is added: first by the
    // start-up check, then by the library's torrent.
    bool Carried() const { return handle.is_valid() || check; }
    // The snapshot shown while the start-up check runs.
    PayloadStatus CheckingSnapshot() const;
    // Hands the checked payload to the library: its verified pieces as the
    // pieces it has, so that it reads nothing again, and what was asked for
    // while the check ran (moves, super-seeding).
    void AddCheckedTorrent();

    CTorrentEngine* q;
    const SessionConfig config;
    std::future<std::unique_ptr<lt::session>> making;
    std::unique_ptr<lt::session> session;  // null until first used
    QTimer statusTimer;
    // While the check at start runs: looks whether it is over, so that the
    // engine's thread takes its result (by the check's own atomic flag; no
    // report crosses from the check's threads).
    QTimer checkPoll;

    lt::torrent_handle handle;
    std::shared_ptr<const lt::torrent_info> info;
    std::unique_ptr<CPieceCheck> check;  // while the payload is checked at start
    bool superSeeding = false;           // asked for before the torrent was handed over
    CPeerLinkCount peerLinks;            // what each kind of connection carried (GetPeerLinks)
    EngineError addFailed;               // the hand-over after the check failed
    QString savePath;                // confirmed by the library
    std::deque<QString> movesAsked;  // moves not yet reported, oldest first
    enum class Listening { NotStarted, Waiting, Yes, No } listening = Listening::NotStarted;
    lt::error_code lastWriteError;
    QStringList bannedPeers;
    std::optional<lt::torrent_status> lastStatus;
    std::optional<Clock::time_point> nextRetry;
    bool dhtReady = false;  // the DHT has bootstrapped
    // The connections this side opens may use uTP.
    bool opensUtp = config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always;
    std::unique_ptr<CSeedCounters> seedCounters;  // once asked for; ends before the session
};

void CTorrentEngine::Impl::AnnounceToDht()
{
    if (!dhtReady || !handle.is_valid()) return;
    try {
        handle.force_dht_announce();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "announcing to the DHT failed:" << e.what();
    }
}

void CTorrentEngine::Impl::FoundRouter(const QString& seenAt, const QString& local)
{
    qCInfo(lcEngine) << "behind a router: a peer sees this side at" << seenAt << "instead of" << local
                     << "- opening uTP as well as TCP";
    opensUtp = true;
}

void CTorrentEngine::Impl::ReadAlerts()
{
    // Signals go out only after the whole batch is read: a slot may run a
    // nested event loop that reads the next batch, which frees this one.
    std::vector<std::function<void()>> outcomes;
    bool statusArrived = false;
    try {
        std::vector<lt::alert*> alerts;
        Session().pop_alerts(&alerts);
        for (lt::alert* alert : alerts) {
            if (seedCounters) seedCounters->Read(alert);
            if (auto* listened = lt::alert_cast<lt::listen_succeeded_alert>(alert)) {
                if (listened->socket_type == lt::socket_type_t::tcp) outcomes.push_back([this] { ConcludeListen(); });
            } else if (auto* failed = lt::alert_cast<lt::listen_failed_alert>(alert)) {
                qCDebug(lcEngine) << "listening failed:" << failed->message().c_str();
                if (failed->socket_type == lt::socket_type_t::tcp)
                    QTimer::singleShot(kListenSettleMs, q, [this] { ConcludeListen(); });
            } else if (lt::alert_cast<lt::dht_bootstrap_alert>(alert)) {
                dhtReady = true;
                qCInfo(lcEngine) << "DHT bootstrapped";
                AnnounceToDht();
            } else if (auto* updates = lt::alert_cast<lt::state_update_alert>(alert)) {
                for (const lt::torrent_status& status : updates->status) {
                    if (status.handle == handle) lastStatus = status;
                }
                statusArrived = true;
            } else if (auto* moved = lt::alert_cast<lt::storage_moved_alert>(alert)) {
                if (moved->handle != handle) continue;
                const QString asked = movesAsked.empty() ? NarrowToWide(moved->storage_path()) : movesAsked.front();
                if (!movesAsked.empty()) movesAsked.pop_front();
                savePath = asked;
                qCInfo(lcEngine) << "payload moved to" << asked;
                outcomes.push_back([this, asked] { emit q->storageMoved(asked); });
            } else if (auto* moveFailed = lt::alert_cast<lt::storage_moved_failed_alert>(alert)) {
                if (moveFailed->handle != handle) continue;
                const QString target = movesAsked.empty() ? QString() : movesAsked.front();
                if (!movesAsked.empty()) movesAsked.pop_front();
                // The library refuses a move onto an existing file without an
                // error code of its own: the check found the file, nothing failed.
                EngineError error = ErrorFromLibrary(moveFailed->error, NarrowToWide(moveFailed->file_path()));
                if (!moveFailed->error) error.kind = EngineError::Kind::FileExists;
                qCWarning(lcEngine) << "move to" << target << "failed:" << moveFailed->message().c_str();
                if (error.kind != EngineError::Kind::FileExists) RemovePartialCopy(target);
                outcomes.push_back([this, target, error] { emit q->storageMoveFailed(target, error); });
            } else if (auto* fileError = lt::alert_cast<lt::file_error_alert>(alert)) {
                if (fileError->handle == handle) lastWriteError = fileError->error;
                qCWarning(lcEngine) << fileError->message().c_str();
            } else if (auto* ban = lt::alert_cast<lt::peer_ban_alert>(alert)) {
                const QString address = QString::fromStdString(ban->endpoint.address().to_string());
                if (ban->handle == handle && !bannedPeers.contains(address)) bannedPeers.append(address);
                qCInfo(lcEngine) << "peer banned:" << address;
            } else if (auto* webSeed = lt::alert_cast<lt::url_seed_alert>(alert)) {
                // A web seed that is down or answers errors is tried again
                // later; one banned for data that failed the piece hashes is
                // dropped for the rest of the run, as a banned peer is.
                qCWarning(lcEngine) << webSeed->message().c_str();
                if (webSeed->handle == handle && webSeed->error == lt::errors::peer_banned) {
                    handle.remove_url_seed(webSeed->server_url());
                    qCInfo(lcEngine) << "web seed dropped:" << webSeed->server_url();
                }
            } else if (alert->category() & lt::alert_category::error) {
                qCWarning(lcEngine) << alert->what() << alert->message().c_str();
            }
        }
        if (statusArrived && lastStatus) {
            RetryWhenStopped(*lastStatus);
            const PayloadStatus snapshot = Snapshot(*lastStatus);
            outcomes.push_back([this, snapshot] { emit q->statusUpdated(snapshot); });
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "reading the library's reports failed:" << e.what();
    }
    for (const auto& outcome : outcomes) outcome();
}

void CTorrentEngine::Impl::ConcludeListen()
{
    if (listening != Listening::Waiting) return;
    bool listens = false;
    try {
        listens = Session().is_listening();
        // When the whole range is taken the library falls back to a port of
        // the system's choice. The range could not be had, and that is the
        // outcome; the socket stays all the same, since the library announces
        // to trackers and runs the DHT only through its listening sockets.
        if (listens && !InConfiguredRange(config, Session().listen_port())) {
            qCWarning(lcEngine) << "no port of the range is free; listening on port" << Session().listen_port()
                                << "of the system's choice";
            listens = false;
        }
        // The DHT starts once the sockets are settled, with the routers as its
        // bootstrap contacts; the node is pinged and kept when it answers.
        if (config.enableDht) {
            Session().apply_settings(MakeDhtSettings(config));
            if (const auto node = SplitHostPort(config.dhtNode)) Session().add_dht_node(*node);
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "starting the session failed:" << e.what();
        listens = false;
    }
    listening = listens ? Listening::Yes : Listening::No;
    qCInfo(lcEngine) << (listens ? "listening on port" : "not listening") << (listens ? q->ListenPort() : 0);
    emit q->listenFinished(listens);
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
    if (check) {
        result.progress = result.totalSize > 0 ? float(double(check->BytesChecked()) / double(result.totalSize)) : 0.0f;
        result.totalDone = check->BytesVerified();
    }
    return result;
}

void CTorrentEngine::Impl::AddCheckedTorrent()
{
    checkPoll.stop();
    if (!check) return;
    lt::add_torrent_params params;
    params.ti = std::const_pointer_cast<lt::torrent_info>(info);
    params.save_path = WideToNarrow(savePath);
    params.storage_mode = lt::storage_mode_sparse;
    params.have_pieces = check->Verified();
    params.flags &= ~lt::torrent_flags::paused;
    if (superSeeding) params.flags |= lt::torrent_flags::super_seeding;
    const int present = params.have_pieces.count();
    qCInfo(lcEngine) << "checked at start:" << present << "of" << info->num_pieces() << "pieces present";
    check.reset();
    emit q->checkedAtStart(present, info->num_pieces());
    try {
        lt::error_code ec;
        lt::torrent_handle added = Session().add_torrent(std::move(params), ec);
        if (ec || !added.is_valid()) {
            addFailed = EngineError{EngineError::Kind::Other, savePath, NarrowToWide(ec.message())};
            qCWarning(lcEngine) << "adding the checked payload failed:" << ec.message().c_str();
            return;
        }
        handle = added;
        // Moves asked for during the check, in order; the save path follows
        // the library's confirmations as for any other move.
        for (const QString& folder : movesAsked)
            handle.move_storage(WideToNarrow(folder), lt::move_flags_t::fail_if_exist);
    } catch (const std::exception& e) {
        addFailed = EngineError{EngineError::Kind::Other, savePath, NarrowToWide(e.what())};
        qCWarning(lcEngine) << "adding the checked payload failed:" << e.what();
        return;
    }
    AnnounceToDht();
}

EngineError CTorrentEngine::Impl::StoppedOn(const lt::torrent_status& status) const
{
    const qint64 stillNeeded = info ? info->total_size() - status.total_done : 0;
    // Paused with an error code (a file that cannot be opened or read, ...).
    if (status.errc) return ErrorFromLibrary(status.errc, savePath, savePath, stillNeeded);
    // A failed write (full disk, no permission) leaves the torrent running in
    // upload mode: it serves what it has and downloads nothing more.
    if (InUploadModeWhileDownloading(status)) {
        if (lastWriteError) return ErrorFromLibrary(lastWriteError, savePath, savePath, stillNeeded);
        // The write error's alert has not been read yet (with plain writes the
        // upload mode can show first): the free space still tells a full disk.
        EngineError error = ErrorFromLibrary(lt::error_code(), savePath, savePath, stillNeeded);
        error.libraryText = QStringLiteral("writing the payload failed");
        return error;
    }
    return {};
}

void CTorrentEngine::Impl::RetryWhenStopped(const lt::torrent_status& status)
{
    if (!StoppedOn(status)) {
        nextRetry.reset();
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!nextRetry) {
        nextRetry = now + std::chrono::seconds(config.diskRetrySeconds);
        return;
    }
    if (now < *nextRetry) return;
    nextRetry = now + std::chrono::seconds(config.diskRetrySeconds);
    qCInfo(lcEngine) << "taking the stopped download up again";
    if (status.errc) {
        handle.clear_error();
        handle.resume();
    }
    if (status.flags & lt::torrent_flags::upload_mode) handle.unset_flags(lt::torrent_flags::upload_mode);
}

void CTorrentEngine::Impl::RemovePartialCopy(const QString& target) const
{
    if (!info || target.isEmpty() || QDir::cleanPath(target) == QDir::cleanPath(savePath)) return;
    const lt::file_storage& files = info->files();
    for (const lt::file_index_t index : files.file_range()) {
        const QString copy = QDir(target).filePath(NarrowToWide(files.file_path(index)));
        if (QFileInfo(copy).isFile() && !QFileInfo(copy).isSymLink() && QFile::remove(copy))
            qCInfo(lcEngine) << "removed the unfinished copy" << copy;
    }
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
    : QObject(parent), d(std::make_unique<Impl>(this, config))
{
    qRegisterMetaType<PayloadStatus>();
    qRegisterMetaType<EngineError>();
    connect(&d->checkPoll, &QTimer::timeout, this, [this] {
        if (d->check && d->check->Finished()) d->AddCheckedTorrent();
    });
    connect(&d->statusTimer, &QTimer::timeout, this, [this] {
        if (!d->handle.is_valid()) {
            if (d->Carried() || d->addFailed) emit statusUpdated(d->CheckingSnapshot());
            return;
        }
        try {
            d->Session().post_torrent_updates();
        } catch (const std::exception& e) {
            qCWarning(lcEngine) << "asking for status failed:" << e.what();
        }
    });
    // What the session reported while it was being made.
    QMetaObject::invokeMethod(this, [this] { d->ReadAlerts(); }, Qt::QueuedConnection);
}

CTorrentEngine::~CTorrentEngine()
{
    d->check.reset();
    // No report may be queued for an engine that is going away.
    d->Session().set_alert_notify([] {});
}

void CTorrentEngine::Start()
{
    if (d->listening != Impl::Listening::NotStarted) return;
    d->listening = Impl::Listening::Waiting;
    if (d->config.listenInterfaces.isEmpty()) {
        QMetaObject::invokeMethod(this, [this] { d->ConcludeListen(); }, Qt::QueuedConnection);
        return;
    }
    try {
        d->Session().apply_settings(MakeListenSettings(d->config));
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "opening the listening socket failed:" << e.what();
    }
    QTimer::singleShot(kListenGiveUpMs, this, [this] { d->ConcludeListen(); });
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
    if (d->listening == Impl::Listening::Waiting) loop.exec();
    disconnect(done);
    return listens || d->listening == Impl::Listening::Yes;
}

int CTorrentEngine::ListenPort() const
{
    if (d->listening == Impl::Listening::NotStarted || d->listening == Impl::Listening::Waiting) return 0;
    try {
        return d->Session().is_listening() ? d->Session().listen_port() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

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
    try {
        auto torrent = d->Load(torrentFile);
        if (!torrent) return Fail(torrent.Reason());
        d->info = std::move(torrent).Value();
        d->savePath = saveFolder;
        if (CPieceCheck::Applies(*d->info)) {
            // No resume data is kept: what the folder holds is checked here,
            // on every processor, and the library then takes the result.
            d->check = std::make_unique<CPieceCheck>(d->info, WideToNarrow(saveFolder));
            d->check->Start();
            d->checkPoll.start();
        } else {
            lt::add_torrent_params params;
            params.ti = std::const_pointer_cast<lt::torrent_info>(d->info);
            params.save_path = WideToNarrow(saveFolder);
            params.storage_mode = lt::storage_mode_sparse;
            params.flags &= ~lt::torrent_flags::paused;  // starts at once; the library checks the folder
            lt::error_code ec;
            lt::torrent_handle added = d->Session().add_torrent(std::move(params), ec);
            if (ec || !added.is_valid()) {
                d->info.reset();
                qCWarning(lcEngine) << "adding" << torrentFile << "failed:" << ec.message().c_str();
                return Fail(EngineError{EngineError::Kind::Other, torrentFile, NarrowToWide(ec.message())});
            }
            d->handle = added;
            d->AnnounceToDht();
        }
        d->statusTimer.start();
        return NarrowToWide(d->info->name());
    } catch (const std::exception& e) {
        d->info.reset();
        d->check.reset();
        d->checkPoll.stop();
        const EngineError error{EngineError::Kind::Other, torrentFile, NarrowToWide(e.what())};
        qCWarning(lcEngine) << "adding" << torrentFile << "failed:" << error.libraryText;
        return Fail(error);
    }
}

bool CTorrentEngine::HasTorrent() const { return d->Carried(); }

PayloadStatus CTorrentEngine::GetStatus() const
{
    // A check that is over is handed over now, without waiting for the next
    // look of the engine's timer: a caller that polls without running the
    // event loop still sees the download go on.
    if (d->check && d->check->Finished()) d->AddCheckedTorrent();
    if (!d->handle.is_valid()) return d->Carried() || d->addFailed ? d->CheckingSnapshot() : PayloadStatus{};
    try {
        return d->Snapshot(d->handle.status());
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "taking a status snapshot failed:" << e.what();
        return {};
    }
}

bool CTorrentEngine::OpensUtp() const
{
    return d->opensUtp;
}

PeerLinkTally CTorrentEngine::GetPeerLinks() const
{
    if (!d->handle.is_valid()) return {};
    try {
        std::vector<lt::peer_info> peers;
        d->handle.get_peer_info(peers);
        d->peerLinks.Update(peers);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "listing the peers failed:" << e.what();
    }
    return d->peerLinks.Tally();
}

int CTorrentEngine::GetNumFiles() const { return d->info ? d->info->num_files() : 0; }

qint64 CTorrentEngine::GetTotalSize() const { return d->info ? d->info->total_size() : 0; }

QString CTorrentEngine::SavePath() const { return d->savePath; }

bool CTorrentEngine::IsMoving() const { return !d->movesAsked.empty(); }

bool CTorrentEngine::IsPayloadFolder(const QString& folder) const
{
    const QString current = d->movesAsked.empty() ? d->savePath : d->movesAsked.back();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty()) return canonical == QFileInfo(current).canonicalFilePath();
    return QDir::cleanPath(folder) == QDir::cleanPath(current);
}

void CTorrentEngine::SetRateLimits(int bytesPerSecond)
{
    try {
        lt::settings_pack download;
        download.set_int(lt::settings_pack::download_rate_limit, bytesPerSecond);
        d->Session().apply_settings(std::move(download));
        lt::settings_pack upload;
        upload.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond);
        d->Session().apply_settings(std::move(upload));
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "setting the rate limits failed:" << e.what();
    }
}

int CTorrentEngine::DownloadRateLimit() const
{
    try {
        return d->Session().get_settings().get_int(lt::settings_pack::download_rate_limit);
    } catch (const std::exception&) {
        return 0;
    }
}

int CTorrentEngine::UploadRateLimit() const
{
    try {
        return d->Session().get_settings().get_int(lt::settings_pack::upload_rate_limit);
    } catch (const std::exception&) {
        return 0;
    }
}

void CTorrentEngine::SetSuperSeeding(bool on)
{
    if (d->check) d->superSeeding = on;
    if (!d->handle.is_valid()) return;
    try {
        if (on) {
            d->handle.set_flags(lt::torrent_flags::super_seeding);
        } else {
            d->handle.unset_flags(lt::torrent_flags::super_seeding);
        }
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "switching super-seeding failed:" << e.what();
    }
}

bool CTorrentEngine::IsSuperSeeding() const
{
    if (d->check) return d->superSeeding;
    if (!d->handle.is_valid()) return false;
    try {
        return bool(d->handle.flags() & lt::torrent_flags::super_seeding);
    } catch (const std::exception&) {
        return false;
    }
}

void CTorrentEngine::MoveStorage(const QString& newFolder)
{
    if (IsPayloadFolder(newFolder)) {
        qCInfo(lcEngine) << "the payload is in" << newFolder << "already; nothing to move";
        return;
    }
    if (d->check) {
        // Carried out once the check is over, on the files it checked.
        d->movesAsked.push_back(newFolder);
        return;
    }
    if (!d->handle.is_valid()) return;
    try {
        // The library never replaces a file in the new folder: the move fails
        // instead, and the payload stays where it is.
        d->handle.move_storage(WideToNarrow(newFolder), lt::move_flags_t::fail_if_exist);
        d->movesAsked.push_back(newFolder);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "moving to" << newFolder << "failed:" << e.what();
        const EngineError error{EngineError::Kind::Other, newFolder, NarrowToWide(e.what())};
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
    try {
        return MeasureSeed(d->handle, *d->seedCounters, int(d->bannedPeers.size()));
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "measuring the seed failed:" << e.what();
        return {};
    }
}
