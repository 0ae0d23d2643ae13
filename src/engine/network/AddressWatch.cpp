#include "AddressWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifndef _WIN32
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <QFile>

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif

namespace {
// A burst of netlink events (an address removed, the link down, a route
// gone) is read as one change once this long has passed without another.
[[maybe_unused]] constexpr int kSettleMs = 200;
// Where the kernel tells nothing, the set is read this often.
[[maybe_unused]] constexpr int kPollMs = 1000;

#ifndef _WIN32
// The address of 'entry' as text, or nothing when it is not one that
// reaches other machines (link-local: fe80::/10, 169.254.0.0/16).
QString RoutableAddress(const sockaddr* entry)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->sa_family == AF_INET) {
        const in_addr& v4 = reinterpret_cast<const sockaddr_in*>(entry)->sin_addr;
        const std::uint32_t host = ntohl(v4.s_addr);
        if ((host >> 16) == 0xa9fe) return {};
        if (!::inet_ntop(AF_INET, &v4, text, sizeof text)) return {};
    } else {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(entry)->sin6_addr;
        if (IN6_IS_ADDR_LINKLOCAL(&v6) || IN6_IS_ADDR_LOOPBACK(&v6)) return {};
        if (!::inet_ntop(AF_INET6, &v6, text, sizeof text)) return {};
    }
    return QString::fromLatin1(text);
}
#endif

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

bool IsIpv6(const QString& address) { return address.contains(QLatin1Char(':')); }

bool HasFamily(const QStringList& addresses, bool ipv6)
{
    return std::any_of(addresses.begin(), addresses.end(), [ipv6](const QString& a) { return IsIpv6(a) == ipv6; });
}
}  // namespace

bool CAddressWatch::Change::HasIpv4() const { return HasFamily(now, false); }
bool CAddressWatch::Change::HasIpv6() const { return HasFamily(now, true); }

CAddressWatch::CAddressWatch(QObject* context, Changed changed) : m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    QObject::connect(&m_settle, &QTimer::timeout, context, [this] { Look(); });
}

CAddressWatch::~CAddressWatch()
{
    m_notifier.reset();
#ifdef __linux__
    if (m_netlink >= 0) ::close(m_netlink);
#endif
}

void CAddressWatch::Start()
{
#ifndef _WIN32
    m_addresses = UsableAddresses();
#ifdef __linux__
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_netlink >= 0) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(m_netlink, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(m_netlink);
            m_netlink = -1;
        }
    }
    if (m_netlink >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_netlink, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { ReadEvents(); });
        return;
    }
#endif
    // No events to wait for: the set is read now and then.
    m_settle.setSingleShot(false);
    m_settle.start(kPollMs);
#endif
}

void CAddressWatch::ReadEvents()
{
#ifdef __linux__
    // What the events say is not parsed: any of them may change the set, and
    // the set is read whole once they settle. A full receive queue (ENOBUFS)
    // lost some, which changes nothing to that.
    char buffer[8192];
    while (::recv(m_netlink, buffer, sizeof buffer, 0) > 0 || errno == ENOBUFS) {
    }
    m_settle.start(kSettleMs);
#endif
}

void CAddressWatch::Look()
{
    const QStringList now = UsableAddresses();
    if (now == m_addresses) return;
    Change change;
    for (const QString& address : m_addresses)
        if (!now.contains(address)) change.gone.append(address);
    for (const QString& address : now)
        if (!m_addresses.contains(address)) change.added.append(address);
    change.now = now;
    change.familyAppeared = (HasFamily(now, false) && !HasFamily(m_addresses, false)) ||
                            (HasFamily(now, true) && !HasFamily(m_addresses, true));
    m_addresses = now;
    m_changed(change);
}

QStringList CAddressWatch::UsableAddresses()
{
    QStringList addresses;
#ifndef _WIN32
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
#endif
    return addresses;
}
