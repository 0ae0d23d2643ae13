#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Reads an open file from its current position to its end on a thread of its
// own, a few blocks ahead of the caller: the reading of the next blocks (a
// copy out of the page cache, or the disk) overlaps the caller's work on this
// one. Memory stays at 'depth' blocks whatever the file's size.
class CReadAhead {
public:
    CReadAhead(QFile& file, qint64 blockSize, int depth = 4);
    // Stops reading and waits for the thread.
    ~CReadAhead();
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // The next block, valid until the next call; an empty view at the end of
    // the file; nothing when reading failed (ErrorString() says why).
    std::optional<QByteArrayView> Next();
    QString ErrorString() const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        qint64 size = 0;  // < 0: reading failed
    };
    void ReadAll();

    QFile& m_file;
    const qint64 m_blockSize;
    std::vector<Block> m_blocks;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<int> m_filled;  // blocks read and not yet handed out, in order
    int m_free;                // blocks the reader may fill
    int m_handedOut = -1;      // the block the caller holds
    bool m_stop = false;
    QString m_error;
    std::thread m_reader;
};
