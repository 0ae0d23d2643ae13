#pragma once

#include <QStringList>

#include <optional>

// The speed box: the text of each position, in order.
QStringList SpeedBoxTexts();

// The download and upload limit each position of the speed box sets, in
// bytes per second (k = 1024). Position 0, "no limit", sets 999999999, a
// rate no connection reaches; positions outside 0..6 set none.
std::optional<int> SpeedLimitForPosition(int position);
