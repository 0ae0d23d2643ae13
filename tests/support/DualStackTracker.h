#pragma once

#include <QString>

// Why the dual-stack tracker (tests/support/dual-stack-tracker.mjs) cannot
// serve a test on this machine: a tool it needs is missing or the kernel has
// no IPv6. Empty when it can.
QString DualStackTrackerUnavailable();
