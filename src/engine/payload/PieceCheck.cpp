/*
 * Hashes the pieces of a torrent's files with several threads and records which ones match. The
 * threads share one counter, from which each claims runs of pieces, reading them through file
 * handles and a buffer of its own. Results meet in a per-piece array and in atomic byte counts,
 * and the last thread to leave publishes the end of the check.
 */
#include "PieceCheck.h"

#include "TextConvert.h"

#include <QFile>

#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>

#include <algorithm>
#include <cstring>
#include <map>

namespace lt = libtorrent;

namespace {
// Each thread claims runs of consecutive pieces of about this many bytes, so
// that every file handle reads ahead sequentially.
constexpr std::int64_t kClaimBytes = 8 << 20;
constexpr int kMaxThreads = 8;

int ThreadCount(int asked)
{
    if (asked > 0) return asked;
    // The processor count may come back as 0 when it is unknown; the clamp then gives 1 thread,
    // while 16 processors give 8.
    const int processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, kMaxThreads);
}
}  // namespace

// The files of the torrent as one thread reads them: each opened once, on
// first use, and kept open to the end of the check.
class CPieceCheck::Reader {
public:
    Reader(const lt::file_storage& files, const std::string& savePath) : m_files(files), m_savePath(savePath) {}

    // Fills 'out' with 'size' bytes of file 'index' from 'offset'; false when
    // the file is missing or shorter.
    bool Read(lt::file_index_t index, std::int64_t offset, char* out, std::int64_t size)
    {
        // Padding has no file to open: its bytes are hashed as zeros.
        if (m_files.pad_file_at(index)) {
            std::memset(out, 0, std::size_t(size));
            return true;
        }
        QFile* file = Open(index);
        if (!file || !file->seek(offset)) return false;
        // A read may return less than asked, so the loop goes on until the slice is full; 0 means
        // the file ended early.
        while (size > 0) {
            const qint64 count = file->read(out, size);
            if (count <= 0) return false;
            out += count;
            size -= count;
        }
        return true;
    }

private:
    QFile* Open(lt::file_index_t index)
    {
        auto found = m_open.find(index);
        if (found == m_open.end()) {
            auto file = std::make_unique<QFile>(NarrowToWide(m_files.file_path(index, m_savePath)));
            if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) file.reset();
            // A failed open is stored as null too, so later pieces of that file fail at once
            // without another attempt.
            found = m_open.emplace(index, std::move(file)).first;
        }
        return found->second.get();
    }

    const lt::file_storage& m_files;
    const std::string& m_savePath;
    std::map<lt::file_index_t, std::unique_ptr<QFile>> m_open;  // null: cannot be opened
};

// A claim is at least one piece: pieces of 1 MiB give 8 MiB / 1 MiB = 8 per claim, and pieces of
// 16 MiB give 0, raised to 1.
CPieceCheck::CPieceCheck(std::shared_ptr<const lt::torrent_info> torrent, std::string savePath,
                         std::function<void()> done, int threads)
    : m_torrent(std::move(torrent)),
      m_savePath(std::move(savePath)),
      m_done(std::move(done)),
      m_threadCount(ThreadCount(threads)),
      m_piecesPerClaim(int(std::max<std::int64_t>(1, kClaimBytes / std::max(1, m_torrent->piece_length())))),
      m_matched(std::size_t(std::max(0, m_torrent->num_pieces())), 0)
{
}

CPieceCheck::~CPieceCheck()
{
    Cancel();
    for (std::thread& thread : m_threads) thread.join();
}

bool CPieceCheck::Applies(const lt::torrent_info& torrent)
{
    return torrent.is_valid() && torrent.info_hashes().has_v1() && torrent.num_pieces() > 0;
}

void CPieceCheck::Start()
{
    if (!m_threads.empty()) return;
    // Set before the first thread starts: a thread that ended early could otherwise bring the
    // count to zero while others were still to be started.
    m_running = m_threadCount;
    for (int i = 0; i < m_threadCount; ++i) m_threads.emplace_back([this] { Work(); });
}

void CPieceCheck::Cancel() { m_cancelled = true; }

lt::typed_bitfield<lt::piece_index_t> CPieceCheck::Verified() const
{
    lt::typed_bitfield<lt::piece_index_t> verified(int(m_matched.size()), false);
    for (std::size_t i = 0; i < m_matched.size(); ++i) {
        if (m_matched[i]) verified.set_bit(lt::piece_index_t(int(i)));
    }
    return verified;
}

void CPieceCheck::Work()
{
    Reader reader(m_torrent->files(), m_savePath);
    std::vector<char> buffer(std::size_t(std::max(0, m_torrent->piece_length())));
    const int pieces = int(m_matched.size());
    for (;;) {
        // With 20 pieces and 8 per claim the threads get 0-7, 8-15 and 16-19; the next claim
        // starts at 24 and ends its thread.
        const int first = m_next.fetch_add(m_piecesPerClaim);
        if (first >= pieces) break;
        const int end = std::min(pieces, first + m_piecesPerClaim);
        for (int i = first; i < end && !m_cancelled.load(std::memory_order_relaxed); ++i) {
            const lt::piece_index_t piece(i);
            if (CheckPiece(reader, piece, buffer)) {
                m_matched[std::size_t(i)] = 1;
                m_verified += m_torrent->piece_size(piece);
            }
            // Pieces that failed count here as well, so the figure reaches the torrent's full
            // size.
            m_checked += m_torrent->piece_size(piece);
        }
        if (m_cancelled) break;
    }
    // The last thread out marks the check finished, unless it was called off.
    if (m_running.fetch_sub(1) == 1 && !m_cancelled) {
        // The countdown makes the other threads' results visible to this last one, and the release
        // store hands them on to whoever reads true from Finished().
        m_finished.store(true, std::memory_order_release);
        if (m_done) m_done();
    }
}

// A piece may span several files; its slices come in order and are laid end to end in the buffer.
// The last piece may be shorter, hence piece_size() rather than the buffer's length.
bool CPieceCheck::CheckPiece(Reader& reader, lt::piece_index_t piece, std::vector<char>& buffer) const
{
    const int size = m_torrent->piece_size(piece);
    char* out = buffer.data();
    for (const lt::file_slice& slice : m_torrent->map_block(piece, 0, size)) {
        if (!reader.Read(slice.file_index, slice.offset, out, slice.size)) return false;
        out += slice.size;
    }
    return lt::hasher(buffer.data(), size).final() == m_torrent->hash_for_piece(piece);
}
