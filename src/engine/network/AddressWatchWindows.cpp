// The address watch on Windows: the system's notifications of changes to
// unicast addresses and to interfaces, and the adapters' list.
#include "AddressWatch.h"

#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

struct CAddressWatch::Events {
    HANDLE addresses = nullptr;
    HANDLE interfaces = nullptr;
    // Cancelling waits for a notification being delivered, so that none
    // reaches the watch after this.
    ~Events()
    {
        if (addresses) ::CancelMibChangeNotify2(addresses);
        if (interfaces) ::CancelMibChangeNotify2(interfaces);
    }
};

CAddressWatch::CAddressWatch(QObject* context, Changed changed) : m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    QObject::connect(&m_settle, &QTimer::timeout, context, [this] { Look(); });
}

// The notifications end before the timer that their queued calls go to.
CAddressWatch::~CAddressWatch() { m_events.reset(); }

bool CAddressWatch::StartEvents()
{
    // Both arrive on a thread of the system's: they only queue a call on the
    // watch's thread, to the settle timer, which drops it if the watch is gone.
    auto addressChanged = [](PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
        auto* watch = static_cast<CAddressWatch*>(context);
        QMetaObject::invokeMethod(&watch->m_settle, [watch] { watch->EventsArrived(); }, Qt::QueuedConnection);
    };
    auto interfaceChanged = [](PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
        auto* watch = static_cast<CAddressWatch*>(context);
        QMetaObject::invokeMethod(&watch->m_settle, [watch] { watch->EventsArrived(); }, Qt::QueuedConnection);
    };
    auto events = std::make_unique<Events>();
    if (::NotifyUnicastIpAddressChange(AF_UNSPEC, addressChanged, this, FALSE, &events->addresses) != NO_ERROR) {
        events->addresses = nullptr;
        return false;
    }
    if (::NotifyIpInterfaceChange(AF_UNSPEC, interfaceChanged, this, FALSE, &events->interfaces) != NO_ERROR)
        events->interfaces = nullptr;  // the addresses' notification alone still tells most changes
    m_events = std::move(events);
    return true;
}

QStringList CAddressWatch::UsableAddresses()
{
    QStringList addresses;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the calls: a few tries with the size asked for.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return addresses;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        // Up with a carrier, and not the loopback interface.
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            // Still checked for duplicates on the link, found duplicate, or gone.
            if (unicast->DadState == IpDadStateTentative || unicast->DadState == IpDadStateDuplicate ||
                unicast->DadState == IpDadStateInvalid)
                continue;
            const QString text = RoutableAddress(unicast->Address.lpSockaddr);
            if (!text.isEmpty()) addresses.append(text);
        }
    }
    addresses.sort();
    addresses.removeDuplicates();
    return addresses;
}
