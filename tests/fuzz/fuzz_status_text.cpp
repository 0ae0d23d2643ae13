// Any snapshot the engine could report: the byte sizes and the status line
// are formatted without crashing, and sizes always end in a unit.
#include "StatusText.h"

#include <cstdlib>
#include <cstring>

namespace {
// Takes the next value off the input and moves past it. When too few bytes are left the rest stays
// zero, so 10 bytes give a full double and then an int made from two.
template <typename T>
T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    // Copying also avoids a misaligned read, as the input may start at any address.
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const double bytes = Take<double>(data, size);
    const QString text = FormatByteSize(bytes);
    if (!text.endsWith(QLatin1Char('B'))) std::abort();

    PayloadStatus status;
    // The remainder keeps its sign, so the state runs from -9 to 7.
    status.state = static_cast<TorrentState>(Take<int>(data, size) % 9 - 1);
    status.progress = Take<float>(data, size);
    status.numPeers = Take<int>(data, size);
    status.totalDone = Take<qint64>(data, size);
    status.totalSize = Take<qint64>(data, size);
    status.downloadRate = Take<double>(data, size);
    if (Take<uint8_t>(data, size) & 1) {
        status.stoppedOn.kind = EngineError::Kind::Other;
        // The text uses up whatever is left, so it has to come last.
        status.stoppedOn.libraryText = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    if (StatusTextFor(status).isEmpty()) std::abort();
    const int percent = ProgressPercent(status.progress);
    if (percent < 0 || percent > 100) std::abort();
    return 0;
}
