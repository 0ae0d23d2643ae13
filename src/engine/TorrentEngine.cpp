#include "TorrentEngine.h"

#include "AppPaths.h"
#include "Identity.h"
#include "LibraryState.h"
#include "LibtorrentSettings.h"
#include "StatusText.h"
#include "StoppedReason.h"
#include "TextConvert.h"

#include <QFile>
#include <QFileInfo>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>

namespace lt = libtorrent;
using Clock = std::chrono::steady_clock;

namespace {
QString Text(const char8_t* text) { return QString::fromUtf8(text); }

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
}  // namespace

class CTorrentEngine::Impl {
public:
    explicit Impl(const SessionConfig& sessionConfig)
        : config(sessionConfig), session(MakeSessionParams(sessionConfig))
    {
        if (const std::optional<lt::ip_filter> filter = MakePeerClassFilter(config)) session.set_peer_class_filter(*filter);
    }

    // Reads the library's reports; the caller holds 'lock'.
    void ProcessAlerts();
    // Whether the download stopped on an error, and why; the caller holds 'lock'.
    std::optional<QString> StoppedOn(const lt::torrent_status& status) const;
    // Takes a stopped download up again every diskRetrySeconds; the caller holds 'lock'.
    void RetryWhenStopped(const lt::torrent_status& status);

    std::shared_ptr<const lt::torrent_info> Load(const QString& torrentFile, QString* error) const;
    bool Add(std::shared_ptr<const lt::torrent_info> info, const QString& saveFolder, QString* error);

    const SessionConfig config;
    lt::session session;

    // Guards everything below: the handle and the torrent's description are
    // also read from the verification worker's thread.
    mutable std::mutex lock;
    lt::torrent_handle handle;
    std::shared_ptr<const lt::torrent_info> info;
    enum class Listening { Unknown, Yes, No } listening = Listening::Unknown;
    lt::error_code lastWriteError;
    QStringList bannedPeers;
    std::optional<Clock::time_point> nextRetry;
};

void CTorrentEngine::Impl::ProcessAlerts()
{
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
        if (auto* listened = lt::alert_cast<lt::listen_succeeded_alert>(alert)) {
            if (listened->socket_type == lt::socket_type_t::tcp) listening = Listening::Yes;
        } else if (auto* failed = lt::alert_cast<lt::listen_failed_alert>(alert)) {
            if (failed->socket_type == lt::socket_type_t::tcp && listening != Listening::Yes) listening = Listening::No;
        } else if (auto* fileError = lt::alert_cast<lt::file_error_alert>(alert)) {
            if (fileError->handle == handle) lastWriteError = fileError->error;
        } else if (auto* ban = lt::alert_cast<lt::peer_ban_alert>(alert)) {
            const QString address = QString::fromStdString(ban->endpoint.address().to_string());
            if (ban->handle == handle && !bannedPeers.contains(address)) bannedPeers.append(address);
        }
    }
}

std::optional<QString> CTorrentEngine::Impl::StoppedOn(const lt::torrent_status& status) const
{
    // Paused with an error code (a file that cannot be opened or read, ...).
    const QString folder = NarrowToWide(status.save_path);
    const qint64 stillNeeded = info ? info->total_size() - status.total_done : 0;
    if (status.errc) return StoppedReason(status.errc, folder, stillNeeded);
    // A failed write (full disk, no permission) leaves the torrent running in
    // upload mode: it serves what it has and downloads nothing more.
    if (InUploadModeWhileDownloading(status))
        return lastWriteError ? StoppedReason(lastWriteError, folder, stillNeeded) : Text(u8"写入文件失败");
    return std::nullopt;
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
    if (status.errc) {
        handle.clear_error();
        handle.resume();
    }
    if (status.flags & lt::torrent_flags::upload_mode) handle.unset_flags(lt::torrent_flags::upload_mode);
}

std::shared_ptr<const lt::torrent_info> CTorrentEngine::Impl::Load(const QString& torrentFile, QString* error) const
{
    const QByteArray data = CTorrentEngine::LoadTorrentFile(torrentFile);
    if (data.isEmpty()) {
        const QFileInfo file(torrentFile);
        if (!file.isFile() || !file.isReadable()) {
            if (error) *error = Text(u8"无法读取种子文件：%1").arg(torrentFile);
        } else {
            if (error) *error = Text(u8"种子文件已损坏：%1").arg(torrentFile);
        }
        return nullptr;
    }
    lt::error_code ec;
    auto torrent = std::make_shared<const lt::torrent_info>(lt::span<const char>(data.constData(), data.size()), ec,
                                                            lt::from_span);
    if (ec) {
        if (error) *error = Text(u8"种子文件无效：%1（%2）").arg(torrentFile, NarrowToWide(ec.message()));
        return nullptr;
    }
    return torrent;
}

bool CTorrentEngine::Impl::Add(std::shared_ptr<const lt::torrent_info> torrent, const QString& saveFolder,
                               QString* error)
{
    if (handle.is_valid()) {
        if (error) *error = Text(u8"下载任务已经添加过了");
        return false;
    }
    lt::add_torrent_params params;
    params.ti = std::const_pointer_cast<lt::torrent_info>(torrent);
    params.save_path = WideToNarrow(saveFolder);
    params.storage_mode = lt::storage_mode_sparse;
    params.flags &= ~lt::torrent_flags::paused;  // starts at once; no resume data: the folder is checked first
    lt::error_code ec;
    lt::torrent_handle added = session.add_torrent(std::move(params), ec);
    if (ec || !added.is_valid()) {
        if (error) *error = Text(u8"无法添加下载任务：%1").arg(NarrowToWide(ec.message()));
        return false;
    }
    handle = added;
    info = std::move(torrent);
    return true;
}

CTorrentEngine::CTorrentEngine(const SessionConfig& config) : d(std::make_unique<Impl>(config)) {}

CTorrentEngine::~CTorrentEngine() = default;

bool CTorrentEngine::Start()
{
    if (d->config.listenInterfaces.isEmpty()) return false;
    try {
        {
            std::lock_guard<std::mutex> locked(d->lock);
            d->listening = Impl::Listening::Unknown;
        }
        d->session.apply_settings(MakeListenSettings(d->config));
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        bool listens = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> locked(d->lock);
                d->ProcessAlerts();
                if (d->listening != Impl::Listening::Unknown) {
                    listens = d->listening == Impl::Listening::Yes;
                    break;
                }
            }
            if (Clock::now() >= deadline) break;
            d->session.wait_for_alert(std::chrono::milliseconds(100));
        }
        listens = listens || d->session.is_listening();
        // When the whole range is taken the library falls back to a port of
        // the system's choice; the session listens only within its range.
        if (listens && !InConfiguredRange(d->config, d->session.listen_port())) {
            lt::settings_pack none;
            none.set_str(lt::settings_pack::listen_interfaces, std::string());
            d->session.apply_settings(std::move(none));
            d->session.get_settings();  // returns once the sockets are closed
            listens = false;
        }
        {
            std::lock_guard<std::mutex> locked(d->lock);
            d->listening = listens ? Impl::Listening::Yes : Impl::Listening::No;
        }
        // The node is pinged and kept when it answers; the routers are the
        // DHT's bootstrap contacts, set with the session's settings.
        if (d->config.enableDht) {
            if (const auto node = SplitHostPort(d->config.dhtNode)) d->session.add_dht_node(*node);
        }
        return listens;
    } catch (const std::exception&) {
        return false;
    }
}

int CTorrentEngine::ListenPort() const
{
    try {
        {
            std::lock_guard<std::mutex> locked(d->lock);
            if (d->listening != Impl::Listening::Yes) return 0;
        }
        return d->session.is_listening() ? d->session.listen_port() : 0;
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

bool CTorrentEngine::AddTorrent(const QString& torrentFile, const QString& saveFolder, QString* name, QString* error)
{
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        std::shared_ptr<const lt::torrent_info> torrent = d->Load(torrentFile, error);
        if (!torrent) return false;
        const QString torrentName = NarrowToWide(torrent->name());
        if (!d->Add(std::move(torrent), saveFolder, error)) return false;
        if (name) *name = torrentName;
        return true;
    } catch (const std::exception& e) {
        if (error) *error = Text(u8"无法添加下载任务：%1").arg(NarrowToWide(e.what()));
        return false;
    }
}

bool CTorrentEngine::AddPayloadTorrent(const QString& torrentFile, QString* error)
{
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        std::shared_ptr<const lt::torrent_info> torrent = d->Load(torrentFile, error);
        if (!torrent) return false;
        const QString torrentName = NarrowToWide(torrent->name());
        if (torrentName.size() > CAppPaths::MaxChars) {
            if (error) *error = Text(u8"种子中的文件名太长：%1").arg(torrentName);
            return false;
        }
        if (!d->Add(std::move(torrent), GetAppPaths()->read(CAppPaths::szDownloadDir), error)) return false;
        GetAppPaths()->write(CAppPaths::szPayloadName, torrentName);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = Text(u8"无法添加下载任务：%1").arg(NarrowToWide(e.what()));
        return false;
    }
}

bool CTorrentEngine::HasTorrent() const
{
    std::lock_guard<std::mutex> locked(d->lock);
    return d->handle.is_valid();
}

PayloadStatus CTorrentEngine::GetStatus() const
{
    PayloadStatus result;
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        d->ProcessAlerts();
        if (!d->handle.is_valid()) return result;
        const lt::torrent_status status = d->handle.status(lt::torrent_handle::query_save_path);
        result.state = StateFromLibraryValue(int(status.state));
        result.progress = status.progress;
        result.numPeers = status.num_peers;
        result.totalDone = status.total_done;
        result.totalSize = d->info->total_size();
        // The torrent's receive rate (payload and protocol): the session
        // carries this one torrent only, so it is the session's rate too.
        result.downloadRate = status.download_rate;
        result.uploadRate = status.upload_rate;
        result.totalUploaded = status.total_payload_upload;
        result.failedBytes = status.total_failed_bytes;
        result.bannedPeers = d->bannedPeers;
        if (const std::optional<QString> reason = d->StoppedOn(status)) {
            result.stoppedOnError = true;
            result.errorText = *reason;
        }
    } catch (const std::exception&) {
        // A snapshot that cannot be taken shows as an unknown state.
    }
    return result;
}

int CTorrentEngine::GetNumFiles() const
{
    std::lock_guard<std::mutex> locked(d->lock);
    return d->info ? d->info->num_files() : 0;
}

qint64 CTorrentEngine::GetTotalSize() const
{
    std::lock_guard<std::mutex> locked(d->lock);
    return d->info ? d->info->total_size() : 0;
}

QString CTorrentEngine::GetStatusText() const { return StatusTextFor(GetStatus()); }

QString CTorrentEngine::GetTotalSizeText() const { return FormatByteSize(double(GetTotalSize())); }

QString CTorrentEngine::GetDoneSizeText() const { return FormatByteSize(double(GetStatus().totalDone)); }

QString CTorrentEngine::GetDownloadRateText() const { return FormatByteSize(GetStatus().downloadRate); }

void CTorrentEngine::SetRateLimits(int bytesPerSecond)
{
    try {
        lt::settings_pack download;
        download.set_int(lt::settings_pack::download_rate_limit, bytesPerSecond);
        d->session.apply_settings(std::move(download));
        lt::settings_pack upload;
        upload.set_int(lt::settings_pack::upload_rate_limit, bytesPerSecond);
        d->session.apply_settings(std::move(upload));
    } catch (const std::exception&) {
    }
}

int CTorrentEngine::DownloadRateLimit() const
{
    try {
        return d->session.get_settings().get_int(lt::settings_pack::download_rate_limit);
    } catch (const std::exception&) {
        return 0;
    }
}

int CTorrentEngine::UploadRateLimit() const
{
    try {
        return d->session.get_settings().get_int(lt::settings_pack::upload_rate_limit);
    } catch (const std::exception&) {
        return 0;
    }
}

void CTorrentEngine::MoveStorage(const QString& newFolder)
{
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        if (d->handle.is_valid()) d->handle.move_storage(WideToNarrow(newFolder));
    } catch (const std::exception&) {
    }
}

QString CTorrentEngine::SavePath() const
{
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        if (!d->handle.is_valid()) return {};
        return NarrowToWide(d->handle.status(lt::torrent_handle::query_save_path).save_path);
    } catch (const std::exception&) {
        return {};
    }
}

void CTorrentEngine::Poll()
{
    try {
        std::lock_guard<std::mutex> locked(d->lock);
        d->ProcessAlerts();
        if (d->handle.is_valid()) d->RetryWhenStopped(d->handle.status(lt::torrent_handle::query_save_path));
    } catch (const std::exception&) {
    }
}

namespace {
std::unique_ptr<CTorrentEngine>& ProgramEngine()
{
    static std::unique_ptr<CTorrentEngine> engine;
    return engine;
}
}  // namespace

CTorrentEngine* GetTorrentEngine()
{
    std::unique_ptr<CTorrentEngine>& engine = ProgramEngine();
    if (!engine) engine = std::make_unique<CTorrentEngine>(MakeSessionConfig(Identity::BuildProfile()));
    return engine.get();
}

void ReleaseTorrentEngine() { ProgramEngine().reset(); }
