#pragma once

#include <QString>

// The line the news area shows under the window's title while the news page
// cannot be loaded, whichever view shows it.
inline QString NewsUnavailableLine() { return QStringLiteral("新闻页面暂时无法显示，稍后将自动重试。"); }
