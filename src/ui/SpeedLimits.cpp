/*
 * Keeps the speed box's texts and limits in one table, so a position means the same in both: 3 is
 * "100k", 100 * 1024 = 102400 bytes per second.
 */
#include "SpeedLimits.h"

#include <array>

namespace {
struct SpeedChoice {
    const char* text;  // UTF-8
    int bytesPerSecond;
};

constexpr std::array<SpeedChoice, 7> kChoices{{
    {"无限制", 999999999},
    {"200k", 200 * 1024},
    {"150k", 150 * 1024},
    {"100k", 100 * 1024},
    {"50k", 50 * 1024},
    {"20k", 20 * 1024},
    {"10k", 10 * 1024},
}};
}  // namespace

QStringList SpeedBoxTexts()
{
    QStringList texts;
    for (const SpeedChoice& choice : kChoices) texts << QString::fromUtf8(choice.text);
    return texts;
}

std::optional<int> SpeedLimitForPosition(int position)
{
    // Both -1, a combo box without a selection, and 7, one past the last entry, give nullopt.
    if (position < 0 || position >= int(kChoices.size())) return std::nullopt;
    return kChoices[std::size_t(position)].bytesPerSecond;
}
