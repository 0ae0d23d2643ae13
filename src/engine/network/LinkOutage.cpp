#include "LinkOutage.h"

#include <algorithm>
#include <utility>

CLinkOutage::Step CLinkOutage::Read(const QStringList& gone, const QStringList& added, const QStringList& now,
                                    bool familyAppeared)
{
    if (now.isEmpty()) {
        if (!m_down) m_beforeDrop.clear();
        m_down = true;
        for (const QString& address : gone)
            if (!m_beforeDrop.contains(address)) m_beforeDrop.append(address);
        return Step::LinkDown;
    }
    const bool wasDown = std::exchange(m_down, false);
    const bool onlyReturning = std::all_of(added.begin(), added.end(),
                                           [this](const QString& address) { return m_beforeDrop.contains(address); });
    if (!gone.isEmpty() || !onlyReturning) {
        // A renumbering (while the link was down or not), or an address gone
        // beside working ones; a new address beside working ones is merely
        // followed, unless its family had none before (the peers of that
        // family failed meanwhile).
        const bool startOver = !gone.isEmpty() || familyAppeared || wasDown;
        if (startOver) m_beforeDrop.clear();
        return startOver ? Step::StartOver : Step::Follow;
    }
    // Addresses of before the drop and nothing else: the first one back ends
    // the outage, and one that comes back later (an IPv6 address checked on
    // the link for a second first) is part of the same return.
    return Step::LinkBack;
}
