#include "LibrarySession.h"

#include "CrossedConnections.h"
#include "Ipv6ListenPort.h"
#include "LibtorrentSettings.h"
#include "RouterWatch.h"

#include <QMetaObject>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace lt = libtorrent;

CLibrarySession::CLibrarySession(const SessionConfig& config, QObject* context, ReportsWaiting reportsWaiting,
                                 BehindRouter behindRouter, BehindFirewall behindFirewall, Additions additions)
    : m_context(context),
      m_reportsWaiting(std::move(reportsWaiting)),
      m_behindRouter(std::move(behindRouter)),
      m_behindFirewall(std::move(behindFirewall))
{
    m_making = std::async(std::launch::async, [this, config, additions = std::move(additions)] {
        lt::session_params params = MakeSessionParams(config);
        if (additions.diskIo) params.disk_io_constructor = additions.diskIo;
        // IPv6 peers learn this side's listening port (see the class).
        params.extensions.push_back(std::make_shared<CIpv6ListenPort>());
        // Two peers that open connections to each other at once keep one
        // (see the class); the library keeps one by itself where each
        // address may have one connection only.
        if (config.allowMultipleConnectionsPerIp) params.extensions.push_back(std::make_shared<CCrossedConnections>());
        for (const std::shared_ptr<lt::plugin>& plugin : additions.plugins) params.extensions.push_back(plugin);
        if (config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::BehindRouter) {
            // Told on one of the library's threads, once the watch has turned
            // outgoing uTP on.
            m_routerWatch = std::make_shared<CRouterWatch>(
                [this](const std::string& seenAt, const std::string& local) {
                    const QString seen = QString::fromStdString(seenAt), own = QString::fromStdString(local);
                    QMetaObject::invokeMethod(
                        m_context, [this, seen, own] { m_behindRouter(seen, own); }, Qt::QueuedConnection);
                },
                [this](const std::string& silentPeer) {
                    const QString silent = QString::fromStdString(silentPeer);
                    QMetaObject::invokeMethod(
                        m_context, [this, silent] { m_behindFirewall(silent); }, Qt::QueuedConnection);
                },
                // uTP's aim given by name (a benchmark's comparison) stays as given.
                std::none_of(config.librarySettings.begin(), config.librarySettings.end(),
                             [](const QString& setting) { return setting.startsWith(QLatin1String("utp_target_delay=")); })
                    ? CRouterWatch::UtpTarget::AimLowBehindRouter
                    : CRouterWatch::UtpTarget::AsConfigured);
            params.extensions.push_back(m_routerWatch);
        }
        auto made = std::make_unique<lt::session>(std::move(params));
        if (const std::optional<lt::ip_filter> filter = MakePeerClassFilter(config)) made->set_peer_class_filter(*filter);
        // Called on one of the library's threads whenever reports wait: the
        // reading itself is queued onto the context's thread.
        made->set_alert_notify(
            [this] { QMetaObject::invokeMethod(m_context, [this] { m_reportsWaiting(); }, Qt::QueuedConnection); });
        // What the session reported while it was being made is read once it
        // is made: nothing on the context's thread waits for the making.
        QMetaObject::invokeMethod(m_context, [this] { m_reportsWaiting(); }, Qt::QueuedConnection);
        return made;
    });
}

CLibrarySession::~CLibrarySession()
{
    Silence();
}

lt::session& CLibrarySession::Get()
{
    if (!m_session) m_session = m_making.get();
    return *m_session;
}

void CLibrarySession::Silence() { Get().set_alert_notify([] {}); }

void CLibrarySession::NetworkChanged(bool ipv4, bool ipv6)
{
    Get();  // the watch is set once the session is made
    if (m_routerWatch) m_routerWatch->NetworkChanged(ipv4, ipv6);
}

void CLibrarySession::HoldConnectionAttempts(bool hold)
{
    if (hold == m_heldConnectionSpeed.has_value()) return;
    lt::settings_pack pack;
    if (hold) {
        m_heldConnectionSpeed = Get().get_settings().get_int(lt::settings_pack::connection_speed);
        pack.set_int(lt::settings_pack::connection_speed, 0);
    } else {
        pack.set_int(lt::settings_pack::connection_speed, *std::exchange(m_heldConnectionSpeed, std::nullopt));
    }
    Get().apply_settings(std::move(pack));
}
