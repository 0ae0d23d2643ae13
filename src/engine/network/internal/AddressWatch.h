#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine"
#endif

#include <QObject>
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
// nothing changes. On Windows the system tells of changes to unicast
// addresses and to interfaces (NotifyUnicastIpAddressChange,
// NotifyIpInterfaceChange) on a thread of its own, and the set is read again
// on the watch's thread once they settle. Other POSIX systems, and Windows
// when it refuses the notifications, read the set once a second. What is
// common lives in AddressWatch.cpp, each platform's events and address list
// in AddressWatchPosix.cpp or AddressWatchWindows.cpp.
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

    // The address of 'entry' (an IPv4 or IPv6 socket address) as text, or
    // nothing when it is not one that reaches other machines (link-local:
    // fe80::/10, 169.254.0.0/16; IPv6 loopback). Loopback interfaces are left
    // out by each platform's list.
    static QString RoutableAddress(const struct sockaddr* entry);

private:
    // The platform's source of events (AddressWatchPosix.cpp, AddressWatchWindows.cpp).
    struct Events;
    // A burst of events (an address removed, the link down, a route gone)
    // is read as one change once this long has passed without another.
    static constexpr int kSettleMs = 200;
    // Where the system tells nothing, the set is read this often.
    static constexpr int kPollMs = 1000;

    // Reads the set again and tells what changed.
    void Look();
    // Starts the platform's events; false where there are none (the set is polled).
    bool StartEvents();
    // A burst of events began: looks again once it settled. On the watch's thread.
    void EventsArrived();

    Changed m_changed;
    QStringList m_addresses;
    QTimer m_settle;  // after events, or the poll where there are none
    std::unique_ptr<Events> m_events;
};
