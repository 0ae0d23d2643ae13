#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <QObject>

#include <libtorrent/bitfield.hpp>
#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CPieceCheck;

// The check of what the save folder holds, run when the payload is added
// (on every processor, instead of the library's own check), and taken up on
// the engine's thread once it is over: the last of the check's threads
// queues the hand-over onto that thread.
class CStartupCheck {
public:
    // 'over' is called on the thread of 'context' once every piece has been
    // checked; it takes the result with Finish().
    CStartupCheck(QObject* context, std::function<void()> over);
    ~CStartupCheck();
    CStartupCheck(const CStartupCheck&) = delete;
    CStartupCheck& operator=(const CStartupCheck&) = delete;

    // Starts checking the files of 'torrent' in 'savePath'. A held check is
    // set up and counts as running, but reads nothing until Release().
    void Start(std::shared_ptr<const libtorrent::torrent_info> torrent, const std::string& savePath,
               bool held = false);
    // Lets a held check begin; nothing happens when none is held.
    void Release();
    bool Running() const { return m_check != nullptr; }
    // Bytes read and hashed so far, and the bytes of the pieces that matched
    // (0 when no check runs).
    std::int64_t BytesChecked() const;
    std::int64_t BytesVerified() const;

    // Ends the check that is over and gives the pieces that matched.
    libtorrent::typed_bitfield<libtorrent::piece_index_t> Finish();
    // Stops a check that runs and waits for its threads; nothing is reported.
    void Cancel();

private:
    QObject* m_context;  // outlives the check
    std::function<void()> m_over;
    std::unique_ptr<CPieceCheck> m_check;
    bool m_held = false;
};
