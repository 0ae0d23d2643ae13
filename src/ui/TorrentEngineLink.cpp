/*
 * Adapts the engine to the interface the window uses, holding nothing but a borrowed pointer.
 * Calls go down to the engine and their results come back unchanged, while its signals travel up
 * through connections made once in the constructor.
 */
#include "TorrentEngineLink.h"

#include "TorrentEngine.h"

CTorrentEngineLink::CTorrentEngineLink(CTorrentEngine* engine, QObject* parent)
    : IPayloadEngine(parent), m_engine(engine)
{
    // Signal joined to signal: each engine emission makes the link emit its own, without a slot
    // between. The engine pointer must already be valid here.
    connect(m_engine, &CTorrentEngine::statusUpdated, this, &IPayloadEngine::statusUpdated);
    connect(m_engine, &CTorrentEngine::storageMoved, this, &IPayloadEngine::storageMoved);
    connect(m_engine, &CTorrentEngine::storageMoveFailed, this, &IPayloadEngine::storageMoveFailed);
}

IPayloadEngine::AddOutcome CTorrentEngineLink::AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder)
{
    return m_engine->AddPayloadTorrent(torrentFile, saveFolder);
}

int CTorrentEngineLink::GetNumFiles() const { return m_engine->GetNumFiles(); }

QString CTorrentEngineLink::SavePath() const { return m_engine->SavePath(); }

bool CTorrentEngineLink::IsMoving() const { return m_engine->IsMoving(); }

bool CTorrentEngineLink::IsPayloadFolder(const QString& folder) const { return m_engine->IsPayloadFolder(folder); }

void CTorrentEngineLink::SetRateLimits(int bytesPerSecond) { m_engine->SetRateLimits(bytesPerSecond); }

void CTorrentEngineLink::MoveStorage(const QString& newFolder) { m_engine->MoveStorage(newFolder); }
