#pragma once

#include "TorrentState.h"

#include <QString>

// A byte count as text: "%4.1f" and the unit GB, MB, KB or B
// (each threshold taken by >=; NaN comes out in B).
QString FormatByteSize(double bytes);

// The status line for a snapshot: a fixed text per state, the progress line
// while downloading, and a line saying why when the download stopped.
QString StatusTextFor(const PayloadStatus& status);

// The progress line "文件大小：…   已下载：…   下载速度：…   Peers：n".
QString ProgressLine(double totalSize, double totalDone, double downloadRate, int numPeers);

// progress × 100, truncated toward zero.
int ProgressPercent(float progress);
