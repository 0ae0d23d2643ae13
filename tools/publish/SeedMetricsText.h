#pragma once

#include "SeedMetrics.h"

#include <QByteArray>

// The media type of SeedMetricsText: Prometheus' text exposition format.
inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// The seed server's figures as Prometheus reads them: one family per figure,
// each with its HELP and TYPE lines, in bytes and seconds, counters named
// ..._total.
QByteArray SeedMetricsText(const SeedMetrics& metrics);
