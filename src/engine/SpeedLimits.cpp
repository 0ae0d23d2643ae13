/*
 * Looks up a speed box position in a fixed table; position 1, for example, gives 204800 bytes per
 * second.
 */
#include "SpeedLimits.h"

#include <array>

std::optional<int> SpeedLimitForPosition(int position)
{
    static constexpr std::array<int, 7> kRates{kNoLimitRate, 200 * 1024, 150 * 1024, 100 * 1024,
                                               50 * 1024,    20 * 1024,  10 * 1024};
    if (position < 0 || position >= int(kRates.size())) return std::nullopt;
    return kRates[std::size_t(position)];
}
