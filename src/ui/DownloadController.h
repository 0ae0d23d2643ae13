#pragma once

#include "TorrentState.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

class IPayloadEngine;

// The download as the main window shows it, without any widget: the payload
// added, each status snapshot turned into what the window shows until the
// payload is complete, the change of folder, the speed box's rates and the
// hand-over to completion. It says what to show by signal or return value;
// the window shows it and asks the user.
//
// The download folder on record (szDownloadDir) is written here only, from
// what the engine confirmed: the folder the payload was added with, then
// each folder a move was reported done into.
class CDownloadController : public QObject {
    Q_OBJECT
public:
    // What one snapshot shows.
    struct StatusView {
        QString location;    // the payload's path, in native separators
        QString statusLine;
        int percent = 0;     // 0..100
    };

    // What follows the choice of a folder to move into.
    struct FolderStep {
        enum class Kind { Refuse, Ask };
        Kind kind = Kind::Ask;
        QString text;  // the refusal, or the question whether to move
    };

    // 'engine' is never null and outlives the controller.
    explicit CDownloadController(IPayloadEngine* engine, QObject* parent = nullptr);

    // Adds the payload torrent saving into 'folder'; once added, the folder
    // the engine took and the payload's name are on record. Empty when it was
    // added, otherwise why not, in the user's words.
    QString AddPayload(const QString& torrentFile, const QString& folder);

    // Every snapshot of the engine is shown from now on, until the payload
    // is complete or StopRefreshing().
    void StartRefreshing();
    void StopRefreshing();
    bool IsRefreshing() const { return bool(m_refresh); }

    // One snapshot: shown, and the first that finds the payload seeding
    // where it rests (not while it is being moved) ends the refresh and
    // hands over to completion.
    void OnStatus(const PayloadStatus& status);

    // The folder the payload moves into when the user says yes. A folder
    // holding a file of the payload's name is refused (the move never
    // replaces a file), unless it is the payload's own folder.
    FolderStep PlanFolderChange(const QString& folder) const;
    // The user said yes: the move is asked for; the folder on record changes
    // when the engine reports it done.
    void MoveInto(const QString& folder);

    // The user picked this position of the speed box.
    void OnSpeedPosition(int position);

signals:
    void statusShown(const CDownloadController::StatusView& view);
    // The payload's path changed (a move was reported done).
    void locationShown(const QString& location);
    void moveFailed(const QString& message);
    // The download is complete: verification and the offer to install follow.
    void completionDue(int numFiles, const QString& payloadPath);

private:
    void OnStorageMoved(const QString& savePath);
    void RecordConfirmedFolder(const QString& folder);

    IPayloadEngine* m_engine;
    QMetaObject::Connection m_refresh;
};
