#include "FileDigest.h"

#include "Md5.h"

#include <QFile>

#include <memory>

namespace {
constexpr qint64 kBlockSize = 1 << 20;

QString ToHex(const CMd5::Digest& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    QString text;
    text.reserve(32);
    for (std::uint8_t byte : digest) {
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
    const auto buffer = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return Fail(FileDigestError{FileDigestError::Kind::Cancelled, {}});
        const qint64 count = file.read(buffer.get(), kBlockSize);
        if (count < 0) return Fail(FileDigestError{FileDigestError::Kind::ReadFailed, file.errorString()});
        if (count == 0) break;
        md5.Update(buffer.get(), std::size_t(count));
    }
    return ToHex(md5.Final());
}
