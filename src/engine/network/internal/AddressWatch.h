#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine"
#endif

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Watches the machine's usable addresses: those of interfaces that are up
// with a carrier, loopback and link-local ones left out, and on Linux IPv6
// ones still checked for duplicates on the link (or found duplicate). A link that drops
// takes its addresses out of the set until it returns; a renumbering takes
// the old address out and brings the new one in. Each change of the set is
// told once, after the burst of events that makes it has settled.
//
// On Linux the kernel tells of address and link events on a netlink route
// socket, and the set is read again only then: nothing is done while
// nothing changes. Other POSIX systems read the set once a second; on
// Windows the watch does nothing.
//
// Runs on the thread of 'context'; 'changed' is called there.
class CAddressWatch {
public:
    struct Change {
        QStringList gone;   // usable before, not now
        QStringList added;  // usable now, not before
        QStringList now;    // every usable address now
        // A family that had no usable address before and has one now: the
        // peers of that family failed while it was missing.
        bool familyAppeared = false;
        bool HasIpv4() const;
        bool HasIpv6() const;
    };
    using Changed = std::function<void(const Change&)>;

    CAddressWatch(QObject* context, Changed changed);
    ~CAddressWatch();
    CAddressWatch(const CAddressWatch&) = delete;
    CAddressWatch& operator=(const CAddressWatch&) = delete;

    // Reads the set as it is now (the base later changes are told against)
    // and starts watching.
    void Start();

    // The usable addresses now, sorted, as text.
    static QStringList UsableAddresses();

private:
    // Reads the set again and tells what changed.
    void Look();
    // Empties the netlink socket and looks again once the events settled.
    void ReadEvents();

    Changed m_changed;
    QStringList m_addresses;
    QTimer m_settle;  // after netlink events, or the poll where there are none
    int m_netlink = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
