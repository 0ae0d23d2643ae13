#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include "SessionConfig.h"

#include <QObject>
#include <QString>

#include <libtorrent/fwd.hpp>
#include <libtorrent/session_params.hpp>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class CRouterWatch;

// The library's session. Making one takes a while (among other things it
// reads the system's certificate store): it is made on a thread of its own
// while the engine goes on, and the first use waits for it. What the
// library's threads have to tell is handed to the thread of 'context' by
// queued calls: that reports wait to be read (also once the session is
// made, for what it reported while being made), and (with uTP opened only
// behind a router) that a peer sees this side at another address than its
// own, or that an IPv6 peer left this side's connection unanswered.
class CLibrarySession {
public:
    using ReportsWaiting = std::function<void()>;
    using BehindRouter = std::function<void(const QString& seenAt, const QString& local)>;
    using BehindFirewall = std::function<void(const QString& silentPeer)>;
    // What an engine adds to the session: plugins (after the one that tells
    // IPv6 peers the listening port, before the router watch), and a disk
    // back end in place of the plain one.
    struct Additions {
        std::vector<std::shared_ptr<libtorrent::plugin>> plugins;
        libtorrent::disk_io_constructor_type diskIo;
    };

    CLibrarySession(const SessionConfig& config, QObject* context, ReportsWaiting reportsWaiting,
                    BehindRouter behindRouter, BehindFirewall behindFirewall, Additions additions = {});
    // Ends the session (the library's threads stop first).
    ~CLibrarySession();
    CLibrarySession(const CLibrarySession&) = delete;
    CLibrarySession& operator=(const CLibrarySession&) = delete;

    // The session, once made.
    libtorrent::session& Get();
    // No report is handed over from now on.
    void Silence();
    // The machine's addresses changed; 'ipv4' and 'ipv6' tell which
    // families have a usable address now. With a router watch, the peers
    // each torrent knew are named to it again and whether this side is
    // behind a router is decided again.
    void NetworkChanged(bool ipv4, bool ipv6);
    // While held, the session opens no connection (a link that is down):
    // each attempt would fail and keep its peer from being tried again for
    // a minute. Accepted connections and the ones there are stay.
    void HoldConnectionAttempts(bool hold);

private:
    QObject* const m_context;
    const ReportsWaiting m_reportsWaiting;
    const BehindRouter m_behindRouter;
    const BehindFirewall m_behindFirewall;
    std::future<std::unique_ptr<libtorrent::session>> m_making;
    std::unique_ptr<libtorrent::session> m_session;  // null until first used
    std::shared_ptr<CRouterWatch> m_routerWatch;      // set before the session is made, when configured
    std::optional<int> m_heldConnectionSpeed;         // the attempts a second, while held
};
