#pragma once

#include "EngineError.h"
#include "Result.h"
#include "TorrentState.h"

#include <QObject>
#include <QString>

// The download engine as the main window sees it, in Qt types only: the
// payload torrent added once, its snapshots, its moves and the rate limits.
// CTorrentEngine is the real one; the window's tests script one of their own.
// Outcomes come back by signal, on the thread the engine belongs to:
// statusUpdated once a second while a torrent is carried, storageMoved or
// storageMoveFailed after each MoveStorage().
class IPayloadEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IPayloadEngine() override = default;

    // The payload's file name, or why nothing was added.
    using AddOutcome = Result<QString, EngineError>;
    virtual AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder) = 0;
    virtual int GetNumFiles() const = 0;
    // The folder the payload is saved in, as last confirmed.
    virtual QString SavePath() const = 0;
    // Whether a move has been asked for and not yet reported.
    virtual bool IsMoving() const = 0;
    // Whether 'folder' names the payload's folder, in any spelling.
    virtual bool IsPayloadFolder(const QString& folder) const = 0;
    virtual void SetRateLimits(int bytesPerSecond) = 0;
    virtual void MoveStorage(const QString& newFolder) = 0;

signals:
    void statusUpdated(const PayloadStatus& status);
    void storageMoved(const QString& savePath);
    void storageMoveFailed(const QString& targetFolder, const EngineError& error);
};
