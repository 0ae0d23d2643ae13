/*
 * Keeps one process-wide desktop pointer, swapped atomically; Install returns the previous one and
 * deletes neither.
 */
#include "Desktop.h"

#include <atomic>

namespace {
std::atomic<CDesktop*> g_desktop{nullptr};
}

CDesktop::~CDesktop() = default;

CDesktop* CDesktop::Current() { return g_desktop.load(); }

CDesktop* CDesktop::Install(CDesktop* desktop) { return g_desktop.exchange(desktop); }
