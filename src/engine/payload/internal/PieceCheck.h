#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <libtorrent/bitfield.hpp>
#include <libtorrent/torrent_info.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Checks what a folder holds of a torrent's files against the torrent's
// piece hashes, on several threads at once (the library checks on one).
// Every piece is read and hashed; a piece counts only when its whole data is
// there and matches. What is missing, short or wrong is simply not counted,
// so the download fetches it again; nothing here writes to the folder.
class CPieceCheck {
public:
    // 'done' is called on the last of the check's threads once every piece
    // has been checked (never after Cancel()). 'threads' <= 0 takes one per
    // processor.
    CPieceCheck(std::shared_ptr<const libtorrent::torrent_info> torrent, std::string savePath,
                std::function<void()> done, int threads = 0);
    // Stops the threads and waits for them.
    ~CPieceCheck();
    CPieceCheck(const CPieceCheck&) = delete;
    CPieceCheck& operator=(const CPieceCheck&) = delete;

    // Whether the torrent has the piece hashes this check needs (SHA-1,
    // BitTorrent v1 or hybrid).
    static bool Applies(const libtorrent::torrent_info& torrent);

    // Starts the threads; Finished() tells when every piece has been checked.
    void Start();
    void Cancel();

    // Whether every piece has been checked (set just before 'done' is called).
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }

    // Bytes read and hashed so far, and the bytes of the pieces that matched.
    std::int64_t BytesChecked() const { return m_checked.load(std::memory_order_relaxed); }
    std::int64_t BytesVerified() const { return m_verified.load(std::memory_order_relaxed); }
    // The pieces that matched; complete once 'done' was called.
    libtorrent::typed_bitfield<libtorrent::piece_index_t> Verified() const;

private:
    class Reader;
    void Work();
    bool CheckPiece(Reader& reader, libtorrent::piece_index_t piece, std::vector<char>& buffer) const;

    const std::shared_ptr<const libtorrent::torrent_info> m_torrent;
    const std::string m_savePath;
    const std::function<void()> m_done;
    const int m_threadCount;
    const int m_piecesPerClaim;
    std::vector<char> m_matched;  // one per piece, each written by one thread only
    std::atomic<int> m_next{0};
    std::atomic<int> m_running{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int64_t> m_checked{0};
    std::atomic<std::int64_t> m_verified{0};
    std::vector<std::thread> m_threads;
};
