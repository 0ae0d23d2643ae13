#pragma once

#include "Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Makes a v1 metainfo file for one file.
struct TorrentMakeOptions {
    QStringList trackers;   // one tier, in order: the first is also "announce"
    QStringList webSeeds;   // HTTP copies of the file ("url-list"), in order
    QString comment;
    QString createdBy;
    qint64 creationDate = 0;  // seconds since 1970 UTC
    int pieceLength = 1 << 20;
    bool executable = false;  // BEP 47 attribute "x"
};

// The bencoded torrent, or why it could not be made.
Result<QByteArray, QString> MakeTorrent(const QString& filePath, const TorrentMakeOptions& options);

// What a torrent file says about itself.
struct TorrentSummary {
    QString name;
    QString infoHashHex;  // v1 info-hash, 40 lowercase hex digits
    qint64 totalSize = 0;
    int numFiles = 0;
    int numPieces = 0;
    int pieceLength = 0;
    QStringList webSeeds;
};
// The summary, or the library's words for why the data is no torrent.
Result<TorrentSummary, QString> InspectTorrent(const QByteArray& torrentData);
