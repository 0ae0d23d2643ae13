#pragma once

#include <QStringList>

// Tells a link that drops and returns from a network that changes for good,
// from the machine's usable addresses as they change.
//
// When the last usable address goes (the link dropped: a cable pulled, a
// wireless network lost, a router restarting) the connections are kept:
// nothing can reach them meanwhile, and if the link returns with the same
// addresses they carry on where they stopped, while the peers at their other
// end still hold them. (Closing them instead leaves each peer holding a dead
// connection from this side's address and port, and refusing the new one as
// its duplicate until it notices, a minute or more later.) Attempts made
// while the link is down can only fail and hold the peers back for a minute
// each, so none are made until an address returns.
//
// An address that goes while others still work, or one that was not there
// before the link dropped (the link returned renumbered), leaves dead
// connections behind: then the session starts over.
class CLinkOutage {
public:
    enum class Step {
        // A new address beside working ones: listen and announce there too.
        Follow,
        // Connections from a gone address are dead: close them all and
        // reconnect from the addresses there are now.
        StartOver,
        // No usable address is left: keep the connections and try no new
        // ones.
        LinkDown,
        // Addresses that were there before the link dropped are back, and
        // nothing else: the connections carry on; announce again and try
        // again the peers known.
        LinkBack,
    };

    // What to do about one change of the usable addresses: 'gone' and
    // 'added' against the set before, 'now' the set after it, 'familyAppeared'
    // when a family had no usable address before.
    Step Read(const QStringList& gone, const QStringList& added, const QStringList& now, bool familyAppeared);

    // Whether no usable address is left.
    bool Down() const { return m_down; }

private:
    bool m_down = false;
    // What was usable before the link last dropped, until the session starts over.
    QStringList m_beforeDrop;
};
