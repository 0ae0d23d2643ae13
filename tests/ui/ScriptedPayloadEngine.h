#pragma once

#include "PayloadEngine.h"

#include <QList>
#include <QStringList>

// An engine without a session: what it answers is set beforehand, what it
// was asked is recorded, and its signals are sent by the test.
class CScriptedPayloadEngine : public IPayloadEngine {
    Q_OBJECT
public:
    AddOutcome AddPayloadTorrent(const QString& torrentFile, const QString& saveFolder) override;
    int GetNumFiles() const override { return numFiles; }
    QString SavePath() const override { return savePath; }
    bool IsMoving() const override { return moving; }
    // The payload's folder in any spelling: the same folder once links and
    // ".." are resolved.
    bool IsPayloadFolder(const QString& folder) const override;
    void SetRateLimits(int bytesPerSecond) override { rateLimits << bytesPerSecond; }
    void MoveStorage(const QString& newFolder) override { movesAsked << newFolder; }

    // Answers.
    QString payloadName = QStringLiteral("payload.bin");
    EngineError addFails;            // set: the add fails with it
    QString savePathTaken;           // set: the folder the add takes instead of the one given
    int numFiles = 1;
    bool moving = false;
    QString savePath;

    // Calls.
    QStringList addedTorrents;
    QList<int> rateLimits;
    QStringList movesAsked;
};
