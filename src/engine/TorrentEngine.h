#pragma once

#include "SessionConfig.h"
#include "TorrentState.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The download engine: one BitTorrent session and the one torrent it carries.
//
// The interface speaks Qt types only; the session lives behind it. Calls are
// made from the user-interface thread (the library synchronises with its own
// threads); GetNumFiles() may also be called from another thread. No call
// throws: every failure of the library is caught and reported by the result.
class CTorrentEngine {
public:
    explicit CTorrentEngine(const SessionConfig& config);
    ~CTorrentEngine();
    CTorrentEngine(const CTorrentEngine&) = delete;
    CTorrentEngine& operator=(const CTorrentEngine&) = delete;

    // Opens the listening socket and hands the DHT its node. Waits a few
    // seconds at most for the outcome; true when the session listens on a
    // port (the first free one of the range).
    bool Start();
    // The port the session listens on, 0 when it does not listen.
    int ListenPort() const;

    // Loads 'torrentFile' and adds it not paused, sparse, without resume data,
    // saving into 'saveFolder'. On success returns true and sets 'name' to the
    // torrent's name; on failure returns false and sets 'error' to a
    // description a user can read. Only one torrent is ever added.
    bool AddTorrent(const QString& torrentFile, const QString& saveFolder, QString* name, QString* error);
    // AddTorrent with szDownloadDir of the paths record as the folder; writes
    // the torrent's name into szPayloadName.
    bool AddPayloadTorrent(const QString& torrentFile, QString* error = nullptr);
    bool HasTorrent() const;

    // The torrent file's bytes when it can be read and is valid bencoding;
    // empty otherwise.
    static QByteArray LoadTorrentFile(const QString& path);

    // A snapshot of the torrent (state Unknown before a torrent is added).
    PayloadStatus GetStatus() const;
    int GetNumFiles() const;
    qint64 GetTotalSize() const;

    // The one-line status and its parts (see StatusText.h).
    QString GetStatusText() const;
    QString GetTotalSizeText() const;
    QString GetDoneSizeText() const;
    QString GetDownloadRateText() const;

    // Session-wide download and upload limits in bytes per second (download
    // set first); 0 = no limit.
    void SetRateLimits(int bytesPerSecond);
    int DownloadRateLimit() const;
    int UploadRateLimit() const;

    // Asks the library to move the payload to 'newFolder'; returns at once.
    // Downloading and seeding go on in the new folder.
    void MoveStorage(const QString& newFolder);
    // The folder the torrent currently saves into.
    QString SavePath() const;

    // Once a second or so: lets the engine react to the library's reports
    // (a download stopped on a disk error is retried every 30 s).
    void Poll();

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// The program's engine, created with the build profile's session on first use;
// every call returns the same object until ReleaseTorrentEngine().
CTorrentEngine* GetTorrentEngine();
// Destroys the program's engine (and ends its session) now rather than at
// process exit; a later GetTorrentEngine() would create a new one.
void ReleaseTorrentEngine();
