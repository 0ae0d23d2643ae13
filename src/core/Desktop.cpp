/*
 * Holds the installed desktop in one atomic pointer, null until Install() runs, and tests web
 * addresses.
 */
#include "Desktop.h"

#include <atomic>

namespace {
std::atomic<CDesktop*> g_desktop{nullptr};
}

CDesktop::~CDesktop() = default;

bool CDesktop::IsWebAddress(const QUrl& url)
{
    // QUrl keeps schemes in lower case, so "HTTPS" passes too.
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

CDesktop* CDesktop::Current() { return g_desktop.load(); }

CDesktop* CDesktop::Install(CDesktop* desktop) { return g_desktop.exchange(desktop); }
