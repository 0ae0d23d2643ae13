#include "SeedEngine.h"

#include "EngineLog.h"
#ifndef _WIN32
#include "KeptOpenReads.h"
#endif
#include "LibraryCall.h"
#include "PayloadSession.h"
#include "SeedCounters.h"
#include "SeedMeasure.h"
#include "SeedOffers.h"

#include <libtorrent/torrent_flags.hpp>

namespace lt = libtorrent;

namespace {
// What the seed server's session takes on beyond the session settings.
CLibrarySession::Additions SessionAdditions(const SeedingConfig& seeding)
{
    CLibrarySession::Additions additions;
    if (seeding.seedOffersPerPeer > 0) additions.plugins.push_back(std::make_shared<CSeedOffers>(seeding.seedOffersPerPeer));
#ifndef _WIN32
    if (seeding.keepFilesOpenForReads) additions.diskIo = CKeptOpenReads::Constructor();
#endif
    return additions;
}
}  // namespace

// The shared session with what only a seed server does: the check that keeps
// an incomplete payload out, super-seeding asked for while the check runs,
// and the counters of its figures.
class CSeedEngine::Impl : public CPayloadSession {
public:
    Impl(CSeedEngine* owner, const SessionConfig& sessionConfig, const SeedingConfig& seeding)
        : CPayloadSession(owner, sessionConfig, SessionAdditions(seeding)), q(owner)
    {
        alerts.On<lt::torrent_checked_alert>([this](const auto& alert) { OnTorrentChecked(alert); });
        alerts.Watch([this](const lt::alert* alert) {
            if (seedCounters) seedCounters->Read(alert);
        });
    }

    void SetSuperSeeding(bool on);
    bool IsSuperSeeding() const;
    void CountSeedMetrics();
    SeedMetrics GetSeedMetrics() const;

    bool joinOnlyWhenComplete = false;  // an incomplete payload stays out of the swarm

private:
    void ListenFinished(bool listens) override { emit q->listenFinished(listens); }
    void CheckedAtStart(int present, int total) override { emit q->checkedAtStart(present, total); }
    void Preparing(lt::add_torrent_params& params, bool checkedHere) override;
    bool Joins(int present, int total) override;
    void OnTorrentChecked(const lt::torrent_checked_alert& alert);

    CSeedEngine* q;
    bool superSeeding = false;       // asked for before the torrent was handed over
    bool libraryCheckHolds = false;  // the library's check holds the torrent back until it is over
    std::unique_ptr<CSeedCounters> seedCounters;  // once asked for; ends before the session
};

void CSeedEngine::Impl::Preparing(lt::add_torrent_params& params, bool checkedHere)
{
    if (checkedHere) {
        if (superSeeding) params.flags |= lt::torrent_flags::super_seeding;
        return;
    }
    // The library checks the folder: a torrent that joins only when complete
    // stops before its first announce until OnTorrentChecked has counted the
    // pieces.
    libraryCheckHolds = joinOnlyWhenComplete;
    if (libraryCheckHolds) params.flags |= lt::torrent_flags::stop_when_ready;
}

bool CSeedEngine::Impl::Joins(int present, int total)
{
    if (joinOnlyWhenComplete && present < total) {
        qCInfo(lcEngine) << "the payload is not complete: it stays out of the swarm";
        return false;
    }
    return true;
}

void CSeedEngine::Impl::OnTorrentChecked(const lt::torrent_checked_alert& alert)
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
    alerts.After([this, present, total] { CheckedAtStart(present, total); });
}

void CSeedEngine::Impl::SetSuperSeeding(bool on)
{
    if (startupCheck.Running()) superSeeding = on;
    if (!handle.is_valid()) return;
    LibraryCall("switching super-seeding", [&] {
        if (on) {
            handle.set_flags(lt::torrent_flags::super_seeding);
        } else {
            handle.unset_flags(lt::torrent_flags::super_seeding);
        }
    });
}

bool CSeedEngine::Impl::IsSuperSeeding() const
{
    if (startupCheck.Running()) return superSeeding;
    if (!handle.is_valid()) return false;
    bool on = false;
    LibraryCall("reading super-seeding", [&] { on = bool(handle.flags() & lt::torrent_flags::super_seeding); });
    return on;
}

void CSeedEngine::Impl::CountSeedMetrics()
{
    if (!seedCounters) seedCounters = std::make_unique<CSeedCounters>(Session());
}

SeedMetrics CSeedEngine::Impl::GetSeedMetrics() const
{
    if (!seedCounters) return {};
    SeedMetrics metrics;
    LibraryCall("measuring the seed", [&] { metrics = MeasureSeed(handle, *seedCounters, int(bannedPeers.size())); });
    const PayloadStatus status = GetStatus();
    if (status.totalSize > 0) metrics.payloadComplete = double(status.totalDone) / double(status.totalSize);
    metrics.uploadLimit = UploadRateLimit();
    return metrics;
}

CSeedEngine::CSeedEngine(const SessionConfig& config, const SeedingConfig& seeding, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, config, seeding))
{
}

CSeedEngine::~CSeedEngine() = default;

bool CSeedEngine::StartAndWait(int timeoutMs) { return d->StartAndWait(timeoutMs); }

int CSeedEngine::ListenPort() const { return d->ListenPort(); }

void CSeedEngine::SetJoinOnlyWhenComplete(bool on) { d->joinOnlyWhenComplete = on; }

CSeedEngine::AddOutcome CSeedEngine::AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder)
{
    return d->AddPayloadTorrent(torrentFile, saveFolder);
}

bool CSeedEngine::HasTorrent() const { return d->HasTorrent(); }

PayloadStatus CSeedEngine::GetStatus() const { return d->GetStatus(); }

void CSeedEngine::SetRateLimits(int bytesPerSecond) { d->SetRateLimits(bytesPerSecond); }

void CSeedEngine::SetSuperSeeding(bool on) { d->SetSuperSeeding(on); }

bool CSeedEngine::IsSuperSeeding() const { return d->IsSuperSeeding(); }

void CSeedEngine::CountSeedMetrics() { d->CountSeedMetrics(); }

SeedMetrics CSeedEngine::GetSeedMetrics() const { return d->GetSeedMetrics(); }
