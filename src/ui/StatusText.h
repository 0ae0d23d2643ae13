#pragma once

#include "ByteSize.h"
#include "TorrentState.h"

#include <QString>

// The status line for a snapshot: a fixed text per state, the progress line
// while downloading, and a line saying why when the download stopped.
QString StatusTextFor(const PayloadStatus& status);

// The progress line "文件大小：…   已下载：…   下载速度：…   Peers：n".
QString ProgressLine(double totalSize, double totalDone, double downloadRate, int numPeers);

// progress × 100, truncated toward zero.
int ProgressPercent(float progress);
