// The address watch on POSIX systems: netlink events on Linux, a poll elsewhere.
#include "AddressWatch.h"

#include <QSocketNotifier>

#include <cerrno>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <QFile>

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif

struct CAddressWatch::Events {
    int netlink = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Events()
    {
        notifier.reset();
        if (netlink >= 0) ::close(netlink);
    }
};

namespace {
#ifdef __linux__
// The IPv6 addresses that cannot be used yet or at all: still being checked
// for duplicates on the link (tentative; a socket cannot be bound to one
// until the check is over, about a second, which the kernel tells as another
// event) or found duplicate. As 32 hexadecimal digits, as the kernel lists
// them in /proc/net/if_inet6.
QStringList UnusableIpv6()
{
    QStringList unusable;
    QFile list(QStringLiteral("/proc/net/if_inet6"));
    if (!list.open(QIODevice::ReadOnly)) return unusable;
    // "ADDRESS INDEX PREFIX_LENGTH SCOPE FLAGS NAME", the numbers in hexadecimal.
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6) continue;
        bool ok = false;
        const uint flags = fields[4].toUInt(&ok, 16);
        if (ok && (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED))) unusable.append(QString::fromLatin1(fields[0]));
    }
    return unusable;
}

QString Hex(const in6_addr& address)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(address.s6_addr), 16).toHex());
}
#endif
}  // namespace

CAddressWatch::CAddressWatch(QObject* context, Changed changed) : m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    QObject::connect(&m_settle, &QTimer::timeout, context, [this] { Look(); });
}

CAddressWatch::~CAddressWatch() { m_events.reset(); }

bool CAddressWatch::StartEvents()
{
#ifdef __linux__
    const int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (netlink < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(netlink, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(netlink);
        return false;
    }
    m_events = std::make_unique<Events>();
    m_events->netlink = netlink;
    m_events->notifier = std::make_unique<QSocketNotifier>(netlink, QSocketNotifier::Read);
    QObject::connect(m_events->notifier.get(), &QSocketNotifier::activated, m_events->notifier.get(), [this] {
        // What the events say is not parsed: any of them may change the set,
        // and the set is read whole once they settle. A full receive queue
        // (ENOBUFS) lost some, which changes nothing to that.
        char buffer[8192];
        while (::recv(m_events->netlink, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS) {
        }
        EventsArrived();
    });
    return true;
#else
    return false;
#endif
}

QStringList CAddressWatch::UsableAddresses()
{
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return addresses;
#ifdef __linux__
    const QStringList unusable = UnusableIpv6();
#endif
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING) ||
            (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
#ifdef __linux__
        if (family == AF_INET6 &&
            unusable.contains(Hex(reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr)))
            continue;
#endif
        const QString address = RoutableAddress(entry->ifa_addr);
        if (!address.isEmpty()) addresses.append(address);
    }
    ::freeifaddrs(list);
    addresses.sort();
    addresses.removeDuplicates();
    return addresses;
}
