/*
 * Joins the Qt-facing engine to the payload session that does the work. Calls go down through d to
 * the session, and its outcomes come back through virtual hooks that Impl turns into the owner's
 * signals. The tally of peer connections is the one piece of state Impl adds for itself, besides
 * its pointer to the owner.
 */
#include "TorrentEngine.h"

#include "LibraryCall.h"
#include "PayloadSession.h"
#include "PeerLinkCount.h"

#include <libtorrent/peer_info.hpp>

#include <vector>

namespace lt = libtorrent;

// The engine's public header does not include the session's, so the number stands in both;
// changing one alone stops the build here.
static_assert(CTorrentEngine::StatusIntervalMs == CPayloadSession::StatusIntervalMs,
              "the player's status comes at the session's interval");

// The shared session, with its outcomes sent out as the player's signals.
class CTorrentEngine::Impl : public CPayloadSession {
public:
    Impl(CTorrentEngine* owner, const SessionConfig& sessionConfig) : CPayloadSession(owner, sessionConfig), q(owner) {}

    PeerLinkTally GetPeerLinks();

private:
    // Slots connected directly run inside the emit, before the hook returns to the session.
    void ListenFinished(bool listens) override { emit q->listenFinished(listens); }
    void StatusReady(const PayloadStatus& status) override { emit q->statusUpdated(status); }
    void CheckedAtStart(int present, int total) override { emit q->checkedAtStart(present, total); }
    void StorageMoved(const QString& folder) override { emit q->storageMoved(folder); }
    void StorageMoveFailed(const QString& target, const EngineError& error) override
    {
        emit q->storageMoveFailed(target, error);
    }

    // Not owned: the engine owns this object and destroys it before its own QObject base, so the
    // pointer stays usable until then.
    CTorrentEngine* q;
    CPeerLinkCount peerLinks;  // what each kind of connection carried (GetPeerLinks)
};

PeerLinkTally CTorrentEngine::Impl::GetPeerLinks()
{
    if (!handle.is_valid()) return {};
    // The query waits for the library's network thread to answer. If it throws, Update() is not
    // reached and the tally keeps what earlier calls counted.
    LibraryCall("listing the peers", [&] {
        std::vector<lt::peer_info> peers;
        handle.get_peer_info(peers);
        peerLinks.Update(peers);
    });
    return peerLinks.Tally();
}

CTorrentEngine::CTorrentEngine(const SessionConfig& config, QObject* parent)
    : IPayloadEngine(parent), d(std::make_unique<Impl>(this, config))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
CTorrentEngine::~CTorrentEngine() = default;

void CTorrentEngine::Start() { d->Start(); }

bool CTorrentEngine::StartAndWait(int timeoutMs) { return d->StartAndWait(timeoutMs); }

int CTorrentEngine::ListenPort() const { return d->ListenPort(); }

// Static, so a torrent file can be read without an engine or a session.
QByteArray CTorrentEngine::LoadTorrentFile(const QString& path) { return CPayloadSession::LoadTorrentFile(path); }

CTorrentEngine::AddOutcome CTorrentEngine::AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder)
{
    return d->AddPayloadTorrent(torrentFile, saveFolder);
}

bool CTorrentEngine::HasTorrent() const { return d->HasTorrent(); }

void CTorrentEngine::SetCheckWaitsForStart(bool on) { d->SetCheckWaitsForStart(on); }

PayloadStatus CTorrentEngine::GetStatus() const { return d->GetStatus(); }

bool CTorrentEngine::OpensUtp() const { return d->OpensUtp(); }

// Const for the caller, yet it updates the tally: constness does not pass through the unique_ptr
// to Impl.
PeerLinkTally CTorrentEngine::GetPeerLinks() const { return d->GetPeerLinks(); }

int CTorrentEngine::GetNumFiles() const { return d->GetNumFiles(); }

qint64 CTorrentEngine::GetTotalSize() const { return d->GetTotalSize(); }

QString CTorrentEngine::SavePath() const { return d->SavePath(); }

bool CTorrentEngine::IsMoving() const { return d->IsMoving(); }

bool CTorrentEngine::IsPayloadFolder(const QString& folder) const { return d->IsPayloadFolder(folder); }

void CTorrentEngine::SetRateLimits(int bytesPerSecond) { d->SetRateLimits(bytesPerSecond); }

int CTorrentEngine::DownloadRateLimit() const { return d->DownloadRateLimit(); }

int CTorrentEngine::UploadRateLimit() const { return d->UploadRateLimit(); }

// Returns nothing to act on; the outcome arrives later through the StorageMoved or
// StorageMoveFailed hook.
void CTorrentEngine::MoveStorage(const QString& newFolder) { d->MoveStorage(newFolder); }

void CTorrentEngine::SetStatusInterval(int milliseconds) { d->SetStatusInterval(milliseconds); }
