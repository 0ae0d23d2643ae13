#pragma once

#include <QString>

// Text written in the source as a UTF-8 literal (u8"..."), as a QString.
inline QString Utf8(const char8_t* text) { return QString::fromUtf8(text); }
