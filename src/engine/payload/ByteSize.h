#pragma once

#include <QString>

// A byte count as text: "%4.1f" and the unit GB, MB, KB or B
// (each threshold taken by >=; NaN comes out in B).
QString FormatByteSize(double bytes);
