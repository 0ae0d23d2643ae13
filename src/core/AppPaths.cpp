/*
 * Keeps a fixed array of path strings behind one shared object, checking length on each write, and
 * joins folder and name.
 */
#include "AppPaths.h"

QString CAppPaths::read(Slot slot) const
{
    return m_slots[slot];
}

bool CAppPaths::write(Slot slot, const QString& value)
{
    if (value.size() > MaxChars) return false;
    m_slots[slot] = value;
    return true;
}

void CAppPaths::clear()
{
    for (QString& slot : m_slots) slot.clear();
}

QString CAppPaths::payloadPath() const
{
    return CombinePath(m_slots[szDownloadDir], m_slots[szPayloadName]);
}

CAppPaths* GetAppPaths()
{
    static CAppPaths paths;  // a function-local static: cleared once, thread-safe initialisation
    return &paths;
}

QString CombinePath(const QString& folder, const QString& name)
{
    // An empty part returns the other unchanged, so an unset folder gives a relative name and not
    // "/name", which would point at the root.
    if (folder.isEmpty()) return name;
    if (name.isEmpty()) return folder;
    const QChar last = folder.back();
    if (last == QLatin1Char('/') || last == QLatin1Char('\\')) return folder + name;
    return folder + QLatin1Char('/') + name;
}
