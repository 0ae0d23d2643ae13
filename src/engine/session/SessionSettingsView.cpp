/*
 * Builds the library's settings pack from the configuration, then walks its string, integer and
 * switch ranges in turn, copying what was set into one map.
 */
#include "SessionSettingsView.h"

#include "LibtorrentSettings.h"
#include "TextConvert.h"

namespace lt = libtorrent;

QVariantMap DescribeSessionSettings(const SessionConfig& config)
{
    const lt::settings_pack pack = MakeSettingsPack(config);
    QVariantMap settings;
    // The library numbers settings as a type's base plus an index, so 'value' must be the getter
    // of the type 'base' belongs to; the pack stores each type apart.
    const auto describe = [&](int base, int count, auto value) {
        for (int index = 0; index < count; ++index) {
            const int name = base + index;
            if (pack.has_val(name)) settings.insert(QString::fromLatin1(lt::name_for_setting(name)), value(name));
        }
    };
    describe(lt::settings_pack::string_type_base, lt::settings_pack::num_string_settings,
             [&](int name) { return QVariant(NarrowToWide(pack.get_str(name))); });
    describe(lt::settings_pack::int_type_base, lt::settings_pack::num_int_settings,
             [&](int name) { return QVariant(pack.get_int(name)); });
    describe(lt::settings_pack::bool_type_base, lt::settings_pack::num_bool_settings,
             [&](int name) { return QVariant(pack.get_bool(name)); });
    return settings;
}
