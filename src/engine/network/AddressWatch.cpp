#include "AddressWatch.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {
bool IsIpv6(const QString& address) { return address.contains(QLatin1Char(':')); }

bool HasFamily(const QStringList& addresses, bool ipv6)
{
    return std::any_of(addresses.begin(), addresses.end(), [ipv6](const QString& a) { return IsIpv6(a) == ipv6; });
}
}  // namespace

bool CAddressWatch::Change::HasIpv4() const { return HasFamily(now, false); }
bool CAddressWatch::Change::HasIpv6() const { return HasFamily(now, true); }

void CAddressWatch::Start()
{
    m_addresses = UsableAddresses();
    if (StartEvents()) return;
    // No events to wait for: the set is read now and then.
    m_settle.setSingleShot(false);
    m_settle.start(kPollMs);
}

void CAddressWatch::EventsArrived() { m_settle.start(kSettleMs); }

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

QString CAddressWatch::RoutableAddress(const sockaddr* entry)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->sa_family == AF_INET) {
        const in_addr& v4 = reinterpret_cast<const sockaddr_in*>(entry)->sin_addr;
        const std::uint32_t host = ntohl(v4.s_addr);
        if ((host >> 16) == 0xa9fe) return {};
        if (!::inet_ntop(AF_INET, &v4, text, sizeof text)) return {};
    } else if (entry->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(entry)->sin6_addr;
        if (IN6_IS_ADDR_LINKLOCAL(&v6) || IN6_IS_ADDR_LOOPBACK(&v6)) return {};
        if (!::inet_ntop(AF_INET6, &v6, text, sizeof text)) return {};
    } else {
        return {};
    }
    return QString::fromLatin1(text);
}
