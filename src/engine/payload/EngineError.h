#pragma once

#include <QMetaType>
#include <QString>

// What went wrong in the engine, as a kind the user interface can put into
// words, with the file or folder concerned and the library's own description
// (English, for the log and for the kinds that have no words of their own).
struct EngineError {
    enum class Kind {
        None,
        DiskFull,           // no space left (or quota) where the payload is written
        NoPermission,       // a refused or read-only target
        FileMissing,        // a file the download needs is gone
        FileExists,         // a move would have replaced a file already there
        TorrentUnreadable,  // the torrent file cannot be read
        TorrentCorrupt,     // the torrent file is not valid bencoding
        TorrentInvalid,     // bencoding, but no torrent the library accepts
        AlreadyAdded,       // the engine carries one torrent only
        Other,              // see libraryText
    };

    Kind kind = Kind::None;
    QString path;
    QString libraryText;

    explicit operator bool() const { return kind != Kind::None; }
    bool operator==(const EngineError&) const = default;
};

Q_DECLARE_METATYPE(EngineError)
