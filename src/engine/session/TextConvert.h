#pragma once

#include <QString>

#include <string>

// Text at the library boundary: the library speaks UTF-8, the program UTF-16.
// Both conversions are lossless for every valid Unicode text.
std::string WideToNarrow(const QString& text);
QString NarrowToWide(const std::string& text);
