/*
 * A reader thread fills a fixed ring of blocks in turn and queues their indexes; Next() takes them
 * in the same order and gives the previous block back. The mutex guards the queue and the free
 * count, and one condition variable wakes either side.
 */
#include "ReadAhead.h"

// At least two blocks, so that one can be filled while the caller holds another.
CReadAhead::CReadAhead(QFile& file, qint64 blockSize, int depth)
    : m_file(file), m_blockSize(blockSize), m_blocks(std::size_t(std::max(depth, 2))), m_free(int(m_blocks.size()))
{
    for (Block& block : m_blocks) block.data = std::make_unique<char[]>(std::size_t(blockSize));
    m_reader = std::thread([this] { ReadAll(); });
}

CReadAhead::~CReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // A read already under way finishes first.
    m_reader.join();
}

void CReadAhead::ReadAll()
{
    const int count = int(m_blocks.size());
    for (int next = 0;; next = (next + 1) % count) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_free > 0; });
            if (m_stop) return;
            --m_free;
        }
        // The block is the reader's alone until it is queued.
        Block& block = m_blocks[std::size_t(next)];
        // Read without the lock, so Next() can hand out finished blocks meanwhile.
        block.size = m_file.read(block.data.get(), m_blockSize);
        const QString error = block.size < 0 ? m_file.errorString() : QString();
        {
            std::lock_guard lock(m_mutex);
            if (block.size < 0) m_error = error;
            m_filled.push_back(next);
        }
        m_changed.notify_all();
        if (block.size <= 0) return;  // the end, or a failure
    }
}

std::optional<QByteArrayView> CReadAhead::Next()
{
    std::unique_lock lock(m_mutex);
    if (m_handedOut >= 0) {
        // The caller is done with the block it held.
        ++m_free;
        m_handedOut = -1;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_filled.empty(); });
    const int index = m_filled.front();
    const Block& block = m_blocks[std::size_t(index)];
    // An end or failure entry stays queued: the reader has finished, and a later call gets the
    // same answer instead of waiting forever.
    if (block.size < 0) return std::nullopt;
    if (block.size == 0) return QByteArrayView();
    m_filled.pop_front();
    m_handedOut = index;
    return QByteArrayView(block.data.get(), block.size);
}

QString CReadAhead::ErrorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
