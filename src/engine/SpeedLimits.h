#pragma once

#include <optional>

// Rate of each position of the speed box, in bytes per second (k = 1024).
// Position 0 ("no limit") is 999999999; positions outside 0..6 have none.
std::optional<int> SpeedLimitForPosition(int position);
