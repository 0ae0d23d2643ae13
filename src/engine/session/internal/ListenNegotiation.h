#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "SessionConfig.h"

#include <QObject>

#include <libtorrent/fwd.hpp>

#include <functional>
#include <vector>

// Settles once whether the session listens on a port of the configured
// range, and starts the DHT when it is settled. The library reports every
// socket it tries (one per local address of each family it listens on): a
// TCP socket that listens settles it at once, that is once the reports of
// the other sockets opened with it are in too (a tenth of a second), a
// failed one a little later (a later port of the range may still be had),
// and without any report it is settled when the time given runs out. The
// range is had when every TCP socket that listens is on a port of it: a
// family whose sockets all had to fall back to a port of the system's choice
// makes the outcome a failure as much as both; a family the machine does not
// have (no IPv6 at all) has no socket and changes nothing.
class CListenNegotiation {
public:
    // 'session' gives the session (made on first use); 'concluded' is told
    // the outcome, once, on the thread of 'context'.
    CListenNegotiation(const SessionConfig& config, std::function<libtorrent::session&()> session, QObject* context,
                       std::function<void(bool listens)> concluded);

    // Opens the listening socket; false when it was started before.
    bool Start();
    bool Waiting() const { return m_state == State::Waiting; }
    bool Listens() const { return m_state == State::Yes; }
    // The port the session listens on once settled, 0 before or when it
    // does not listen.
    int Port() const;

    // The library's reports of a TCP socket: one listens on 'address':'port'
    // (settle now), one failed (settle a little later).
    void SocketListens(const QString& address, int port);
    void SocketFailed();

private:
    void Conclude();

    enum class State { NotStarted, Waiting, Yes, No };
    const SessionConfig& m_config;
    std::function<libtorrent::session&()> m_session;
    QObject* m_context;
    std::function<void(bool)> m_concluded;
    State m_state = State::NotStarted;
    struct Socket {
        QString address;
        int port = 0;
    };
    std::vector<Socket> m_sockets;  // the TCP sockets that listen
};
