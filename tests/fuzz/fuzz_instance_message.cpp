// Whatever a client of the same user writes to the single-instance socket:
// parsing never crashes, and what it accepts encodes back to the same line.
#include "InstanceMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto message = InstanceMessage::Parse(line);
    if (message && message->Encode() != line) std::abort();
    return 0;
}
