#pragma once

#include "PayloadEngine.h"

class CTorrentEngine;

// The main window's engine interface over the real engine: calls are passed
// on as they are, and the engine's signals are relayed.
class CTorrentEngineLink : public IPayloadEngine {
    Q_OBJECT
public:
    // 'engine' is never null and outlives the link.
    explicit CTorrentEngineLink(CTorrentEngine* engine, QObject* parent = nullptr);

    AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder) override;
    int GetNumFiles() const override;
    QString SavePath() const override;
    bool IsMoving() const override;
    bool IsPayloadFolder(const QString& folder) const override;
    void SetRateLimits(int bytesPerSecond) override;
    void MoveStorage(const QString& newFolder) override;

private:
    CTorrentEngine* m_engine;
};
