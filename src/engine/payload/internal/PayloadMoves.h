#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <QString>

#include <libtorrent/file_storage.hpp>

#include <deque>

// Where the payload is and where it is going: the folder the library last
// confirmed, and the moves asked for and not yet reported, oldest first.
// The library reports moves in the order they were asked for.
class CPayloadMoves {
public:
    // The payload is added in 'folder'; no move is pending.
    void Start(const QString& folder);

    QString SavePath() const { return m_savePath; }
    bool IsMoving() const { return !m_asked.empty(); }
    // Whether 'folder' names the folder the payload is in or, while moves
    // are pending, the last one asked for: any spelling of it (links, "..",
    // a trailing separator).
    bool IsPayloadFolder(const QString& folder) const;
    // The moves not yet reported, oldest first.
    const std::deque<QString>& Pending() const { return m_asked; }

    void Asked(const QString& folder) { m_asked.push_back(folder); }
    // The oldest move is done: returns the folder the payload is in now, the
    // one asked for ('libraryPath', as the library spells it, when none was).
    QString Moved(const QString& libraryPath);
    // The oldest move failed: returns the folder it was asked into, empty
    // when none was asked for.
    QString Failed();

    // After a failed move into 'target': removes the files of 'files' that
    // the move began to write there. Nothing of that name was there before
    // (the move refuses to replace a file), so whatever is there now is the
    // move's unfinished copy.
    void RemovePartialCopy(const libtorrent::file_storage& files, const QString& target) const;

private:
    QString m_savePath;
    std::deque<QString> m_asked;
};
