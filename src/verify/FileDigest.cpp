/*
 * Hashes a file as a stream: CReadAhead reads it on a second thread while the calling thread feeds
 * each block, in file order, to CMd5. The loop ends on cancellation, on a read error or on the
 * empty block that marks the end; only the last yields a digest.
 */
#include "FileDigest.h"

#include "Md5.h"
#include "ReadAhead.h"

#include <QFile>


namespace {
// Small enough to stay in the processor's cache between read and hash.
constexpr qint64 kBlockSize = 256 << 10;

QString ToHex(const CMd5::Digest& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(32);
    for (std::uint8_t byte : digest) {
        // High half first: 0xa5 becomes "a5".
        text += QLatin1Char(kDigits[byte >> 4]);
        text += QLatin1Char(kDigits[byte & 0x0f]);
    }
    return text;
}
}  // namespace

Result<QString, FileDigestError> Md5OfFile(const QString& path, const std::atomic<bool>* cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Fail(FileDigestError{FileDigestError::Kind::OpenFailed, file.errorString()});
    CMd5 md5;
    // Declared after 'file', so it is destroyed first and its thread has ended before the file
    // closes.
    CReadAhead blocks(file, kBlockSize);
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return Fail(FileDigestError{FileDigestError::Kind::Cancelled, {}});
        const std::optional<QByteArrayView> block = blocks.Next();
        if (!block) return Fail(FileDigestError{FileDigestError::Kind::ReadFailed, blocks.ErrorString()});
        if (block->isEmpty()) break;
        md5.Update(block->data(), std::size_t(block->size()));
    }
    return ToHex(md5.Final());
}
