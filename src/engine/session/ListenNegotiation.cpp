#include "ListenNegotiation.h"

#include "EngineLog.h"
#include "LibraryCall.h"
#include "LibtorrentSettings.h"

#include <QMetaObject>
#include <QTimer>

#include <libtorrent/session.hpp>


namespace lt = libtorrent;

namespace {
// How long a failed listen attempt may still be followed by a success on a
// later port of the range before the outcome is taken as a failure.
constexpr int kListenSettleMs = 500;
// How long after a socket listens the reports of the others opened with it
// (the other addresses and family) are waited for.
constexpr int kListenGatherMs = 100;
constexpr int kListenGiveUpMs = 5000;

// Whether 'port' is the configured first port or one of the retries after it
// (any port when the configuration asks for none in particular). Every entry
// of the configuration starts at the same port.
bool InConfiguredRange(const SessionConfig& config, int port)
{
    const auto configured = SplitHostPort(config.listenInterfaces.section(QLatin1Char(','), 0, 0));
    const int first = configured ? configured->second : 0;
    if (first == 0) return true;
    return port >= first && port <= first + config.maxRetryPortBind;
}
}  // namespace

CListenNegotiation::CListenNegotiation(const SessionConfig& config, std::function<lt::session&()> session,
                                       QObject* context, std::function<void(bool)> concluded)
    : m_config(config), m_session(std::move(session)), m_context(context), m_concluded(std::move(concluded))
{
}

bool CListenNegotiation::Start()
{
    if (m_state != State::NotStarted) return false;
    m_state = State::Waiting;
    if (m_config.listenInterfaces.isEmpty()) {
        QMetaObject::invokeMethod(m_context, [this] { Conclude(); }, Qt::QueuedConnection);
        return true;
    }
    LibraryCall("opening the listening socket", [&] { m_session().apply_settings(MakeListenSettings(m_config)); });
    QTimer::singleShot(kListenGiveUpMs, m_context, [this] { Conclude(); });
    return true;
}

void CListenNegotiation::SocketListens(const QString& address, int port)
{
    if (m_state != State::Waiting) return;
    if (m_sockets.empty()) QTimer::singleShot(kListenGatherMs, m_context, [this] { Conclude(); });
    m_sockets.push_back(Socket{address, port});
}

void CListenNegotiation::SocketFailed() { QTimer::singleShot(kListenSettleMs, m_context, [this] { Conclude(); }); }

int CListenNegotiation::Port() const
{
    if (m_state == State::NotStarted || m_state == State::Waiting) return 0;
    int port = 0;
    LibraryCall("reading the listening port",
                [&] { port = m_session().is_listening() ? m_session().listen_port() : 0; });
    return port;
}

void CListenNegotiation::Conclude()
{
    if (m_state != State::Waiting) return;
    bool listens = false;
    const std::optional<std::string> thrown = LibraryCall("starting the session", [&] {
        lt::session& session = m_session();
        listens = session.is_listening();
        // When the whole range is taken the library falls back to a port of
        // the system's choice, for each address on its own. The range could
        // not be had, and that is the outcome; the socket stays all the
        // same, since the library announces to trackers and runs the DHT only
        // through its listening sockets.
        if (listens && m_sockets.empty()) m_sockets.push_back(Socket{QString(), session.listen_port()});
        for (const Socket& socket : m_sockets) {
            if (InConfiguredRange(m_config, socket.port)) continue;
            qCWarning(lcEngine) << "no port of the range is free on" << socket.address << "- listening on port"
                                << socket.port << "of the system's choice";
            listens = false;
        }
        // The DHT starts once the sockets are settled, with the routers as its
        // bootstrap contacts; the node is pinged and kept when it answers.
        if (m_config.enableDht) {
            session.apply_settings(MakeDhtSettings(m_config));
            for (const QString& contact : {m_config.dhtNode, m_config.dhtNodeIpv6}) {
                if (const auto node = SplitHostPort(contact)) session.add_dht_node(*node);
            }
        }
    });
    if (thrown) listens = false;
    m_state = listens ? State::Yes : State::No;
    qCInfo(lcEngine) << (listens ? "listening on port" : "not listening") << (listens ? Port() : 0);
    m_concluded(listens);
}
