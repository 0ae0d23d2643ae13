#include "LibtorrentSettings.h"

#include "EngineLog.h"

#include "TextConvert.h"

#ifndef _WIN32
#endif

#include <libtorrent/alert.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/extensions/smart_ban.hpp>
#include <libtorrent/extensions/ut_metadata.hpp>
#include <libtorrent/extensions/ut_pex.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session_handle.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace lt = libtorrent;

namespace {
constexpr int kUtpLossMultiplierPercent = 80;

using TorrentPluginFactory =
    std::function<std::shared_ptr<lt::torrent_plugin>(const lt::torrent_handle&, lt::client_data_t)>;

// A session plugin whose only work is to add one torrent extension to every torrent.
class TorrentExtension final : public lt::plugin {
public:
    explicit TorrentExtension(TorrentPluginFactory factory) : m_factory(std::move(factory)) {}
    std::shared_ptr<lt::torrent_plugin> new_torrent(const lt::torrent_handle& handle, lt::client_data_t data) override
    {
        return m_factory(handle, data);
    }

private:
    TorrentPluginFactory m_factory;
};

std::shared_ptr<lt::plugin> ExtensionNamed(const QString& name)
{
    if (name == QLatin1String("ut_pex")) return std::make_shared<TorrentExtension>(lt::create_ut_pex_plugin);
    if (name == QLatin1String("ut_metadata")) return std::make_shared<TorrentExtension>(lt::create_ut_metadata_plugin);
    if (name == QLatin1String("smart_ban")) return std::make_shared<TorrentExtension>(lt::create_smart_ban_plugin);
    return nullptr;
}

// The settings 'names' as the configuration sets them, and nothing else.
lt::settings_pack PartOfSettings(const SessionConfig& config, std::initializer_list<int> names)
{
    const lt::settings_pack full = MakeSettingsPack(config);
    lt::settings_pack pack;
    for (const int name : names) {
        switch (name & lt::settings_pack::type_mask) {
        case lt::settings_pack::string_type_base: pack.set_str(name, full.get_str(name)); break;
        case lt::settings_pack::int_type_base: pack.set_int(name, full.get_int(name)); break;
        case lt::settings_pack::bool_type_base: pack.set_bool(name, full.get_bool(name)); break;
        }
    }
    return pack;
}

// Sets one of the library's settings given as "name=value"; one the library
// does not know, or a value of the wrong kind, is reported and left out.
void ApplyNamedSetting(lt::settings_pack& pack, const QString& setting)
{
    const QString name = setting.section(QLatin1Char('='), 0, 0);
    const QString value = setting.section(QLatin1Char('='), 1);
    const int id = lt::setting_by_name(WideToNarrow(name));
    bool ok = id >= 0;
    if (ok) {
        switch (id & lt::settings_pack::type_mask) {
        case lt::settings_pack::string_type_base: pack.set_str(id, WideToNarrow(value)); break;
        case lt::settings_pack::int_type_base:
            if (const int number = value.toInt(&ok); ok) pack.set_int(id, number);
            break;
        case lt::settings_pack::bool_type_base:
            ok = value == QLatin1String("true") || value == QLatin1String("false");
            if (ok) pack.set_bool(id, value == QLatin1String("true"));
            break;
        default: ok = false;
        }
    }
    if (!ok) qCWarning(lcEngine) << "library setting left out (unknown name or wrong value):" << setting;
}
}  // namespace

lt::settings_pack MakeSettingsPack(const SessionConfig& config)
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::peer_fingerprint,
                 lt::generate_fingerprint(WideToNarrow(config.fingerprintCode), config.versionMajor,
                                          config.versionMinor, config.versionRevision, config.versionTag));
    // The engine reads errors (a download stopped on a disk error), the
    // listening outcome, storage moves, banned peers and the DHT's start;
    // nothing else is wanted, but for the connections opened and closed
    // (and why) when the engine's debug log is on.
    lt::alert_category_t alerts = lt::alert_category::error | lt::alert_category::status |
                                  lt::alert_category::storage | lt::alert_category::peer | lt::alert_category::dht;
    if (lcEngine().isDebugEnabled()) alerts |= lt::alert_category::connect;
    pack.set_int(lt::settings_pack::alert_mask, int(alerts));

    pack.set_bool(lt::settings_pack::enable_upnp, config.enableUpnp);
    pack.set_bool(lt::settings_pack::enable_natpmp, config.enableNatPmp);
    pack.set_bool(lt::settings_pack::enable_lsd, config.enableLsd);
    pack.set_bool(lt::settings_pack::enable_dht, config.enableDht);
    // The routers are the DHT's bootstrap contacts. The DHT starts, and its
    // node is added, once the listening outcome is known. Without routers the library's own
    // default contacts must not be used either.
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, WideToNarrow(config.dhtRouters.join(QLatin1Char(','))));

    pack.set_str(lt::settings_pack::listen_interfaces, WideToNarrow(config.listenInterfaces));
    pack.set_int(lt::settings_pack::max_retry_port_bind, config.maxRetryPortBind);
    pack.set_str(lt::settings_pack::outgoing_interfaces, WideToNarrow(config.outgoingInterfaces));

    // Behind a router the engine turns outgoing uTP on when a peer shows it.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp,
                  config.enableUtp && config.outgoingUtp == SessionConfig::OutgoingUtp::Always);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, config.enableUtp);
    pack.set_int(lt::settings_pack::mixed_mode_algorithm,
                 config.preferTcp ? lt::settings_pack::prefer_tcp : lt::settings_pack::peer_proportional);
    // A lost packet cuts a uTP connection's window to 80 % instead of half:
    // far apart, a link that drops a few packets in a thousand otherwise
    // keeps its connections well below what they could carry. The delay
    // it aims at still makes uTP give way to other traffic. Measured
    // side by side (players 100 ms apart, 0.5 % loss; docs/benchmarks.md).
    pack.set_int(lt::settings_pack::utp_loss_multiplier, kUtpLossMultiplierPercent);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, config.allowMultipleConnectionsPerIp);
    // A web seed whose data fails the piece hashes is banned like a peer
    // (the library's default, stated here because the engine relies on it).
    pack.set_bool(lt::settings_pack::ban_web_seeds, true);

    // Leave promptly at exit: a tracker that does not answer the closing
    // announce holds the session's end up for one second at most.
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    for (const QString& setting : config.librarySettings) ApplyNamedSetting(pack, setting);
    return pack;
}

lt::session_params MakeSessionParams(const SessionConfig& config)
{
    lt::settings_pack pack = MakeSettingsPack(config);
    pack.set_str(lt::settings_pack::listen_interfaces, std::string());
    pack.set_bool(lt::settings_pack::enable_dht, false);
    lt::session_params params(std::move(pack), std::vector<std::shared_ptr<lt::plugin>>{});
    // Plain reads and writes instead of the default memory-mapped files: the
    // start-up check of a complete payload then runs at the speed of the hash
    // instead of the page faults, and the resident size no longer grows with
    // the part of the payload that was touched.
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    for (const QString& name : config.extensions) {
        if (std::shared_ptr<lt::plugin> extension = ExtensionNamed(name)) params.extensions.push_back(extension);
    }
    return params;
}

lt::settings_pack MakeDhtSettings(const SessionConfig& config)
{
    return PartOfSettings(config, {lt::settings_pack::dht_bootstrap_nodes, lt::settings_pack::enable_dht});
}

lt::settings_pack MakeListenSettings(const SessionConfig& config)
{
    return PartOfSettings(config, {lt::settings_pack::max_retry_port_bind, lt::settings_pack::listen_interfaces});
}

std::optional<lt::ip_filter> MakePeerClassFilter(const SessionConfig& config)
{
    if (!config.limitLocalPeers) return std::nullopt;
    const std::uint32_t global = std::uint32_t(1) << static_cast<std::uint32_t>(lt::session_handle::global_peer_class_id);
    lt::ip_filter filter;
    filter.add_rule(lt::make_address_v4("0.0.0.0"), lt::make_address_v4("255.255.255.255"), global);
    filter.add_rule(lt::make_address_v6("::"), lt::make_address_v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"), global);
    return filter;
}

std::optional<std::pair<std::string, int>> SplitHostPort(const QString& text)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    if (host.isEmpty()) return std::nullopt;
    return std::make_pair(WideToNarrow(host), port);
}
