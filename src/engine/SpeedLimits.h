#pragma once

#include <optional>

// The rate of the speed box's first position, "no limit".
constexpr int kNoLimitRate = 999999999;

// Rate of each position of the speed box, in bytes per second (k = 1024).
// Position 0 is kNoLimitRate; positions outside 0..6 have none.
std::optional<int> SpeedLimitForPosition(int position);
