// The session of each profile, as data: what the engine hands the library,
// checked without starting a session on any network.
#include "Identity.h"
#include "SessionConfig.h"
#include "SessionSettingsView.h"
#include "TestMain.h"

#include <QTest>

namespace {
// The session of a build of 'profile' with this build's DHT contacts.
SessionConfig Program(SessionProfile profile)
{
    return MakeSessionConfig(profile, Identity::DhtNode(), Identity::DhtRouters());
}
}  // namespace

class TestSessionConfig : public QObject {
    Q_OBJECT
private slots:
    void everyProfileSpeaksAsClient0_14WithThreeExtensions_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("production") << 0;
        QTest::newRow("sample") << 1;
        QTest::newRow("loopback") << 2;
    }
    void everyProfileSpeaksAsClient0_14WithThreeExtensions()
    {
        QFETCH(int, which);
        const SessionConfig config = which == 0   ? Program(SessionProfile::Production)
                                     : which == 1 ? Program(SessionProfile::Sample)
                                                  : MakeLoopbackConfig(QStringLiteral("127.0.0.2"));
        const QVariantMap settings = DescribeSessionSettings(config);
        // "LT" 0.14.0.0 in the library's peer-id form: -LT0E00-
        QCOMPARE(settings.value("peer_fingerprint").toString(), QStringLiteral("-LT0E00-"));
        QCOMPARE(config.extensions, (QStringList{"ut_pex", "ut_metadata", "smart_ban"}));
        QCOMPARE(settings.value("stop_tracker_timeout").toInt(), 1);
    }

    void productionJoinsTheDhtMapsItsPortAndListensOnEveryInterface()
    {
        const SessionConfig config = Program(SessionProfile::Production);
        const QVariantMap settings = DescribeSessionSettings(config);
        QCOMPARE(settings.value("enable_upnp").toBool(), true);
        QCOMPARE(settings.value("enable_natpmp").toBool(), true);
        QCOMPARE(settings.value("enable_lsd").toBool(), true);
        QCOMPARE(settings.value("enable_dht").toBool(), true);
        // Both families, each on its own from 9881.
        QCOMPARE(settings.value("listen_interfaces").toString(), QStringLiteral("0.0.0.0:9881,[::]:9881"));
        QCOMPARE(settings.value("max_retry_port_bind").toInt(), 8);  // 9881..9889
        QCOMPARE(settings.value("outgoing_interfaces").toString(), QString());
        // The three routers, in order, are the DHT's only bootstrap contacts;
        // the node is added on its own once the listening outcome is known.
        QCOMPARE(settings.value("dht_bootstrap_nodes").toString(), Identity::DhtRouters().join(QLatin1Char(',')));
        QCOMPARE(config.dhtNode, Identity::DhtNode());
        QVERIFY(config.dhtNode.endsWith(QLatin1String(":9810")));
        // uTP accepted, and opened only once the session finds itself behind
        // a router (players behind routers meet over it); TCP preferred.
        QCOMPARE(settings.value("enable_outgoing_utp").toBool(), false);
        QCOMPARE(config.outgoingUtp, SessionConfig::OutgoingUtp::BehindRouter);
        QCOMPARE(settings.value("enable_incoming_utp").toBool(), true);
        QCOMPARE(settings.value("mixed_mode_algorithm").toInt(), 0);  // prefer TCP
        // A café's machines share one address, and each is a player.
        QCOMPARE(settings.value("allow_multiple_connections_per_ip").toBool(), true);
        QCOMPARE(config.limitLocalPeers, false);
        QCOMPARE(config.diskRetrySeconds, 30);
    }

    // The publisher's IPv6 node joins the production DHT only; the sample
    // stays on IPv4 loopback.
    void theIpv6DhtNodeBelongsToProduction()
    {
        const QString node = QStringLiteral("[2001:db8::7]:9810");
        QCOMPARE(MakeSessionConfig(SessionProfile::Production, Identity::DhtNode(), Identity::DhtRouters(), node).dhtNodeIpv6,
                 node);
        QCOMPARE(MakeSessionConfig(SessionProfile::Sample, Identity::DhtNode(), Identity::DhtRouters(), node).dhtNodeIpv6,
                 QString());
    }

    void sampleStaysOffPortMappingAndLocalDiscovery()
    {
        const QVariantMap settings = DescribeSessionSettings(Program(SessionProfile::Sample));
        QCOMPARE(settings.value("enable_upnp").toBool(), false);
        QCOMPARE(settings.value("enable_natpmp").toBool(), false);
        QCOMPARE(settings.value("enable_lsd").toBool(), false);
        QCOMPARE(settings.value("enable_dht").toBool(), true);
        QCOMPARE(settings.value("listen_interfaces").toString(), QStringLiteral("0.0.0.0:9881"));
        QCOMPARE(settings.value("max_retry_port_bind").toInt(), 8);
        QCOMPARE(settings.value("enable_outgoing_utp").toBool(), false);
        QCOMPARE(settings.value("enable_incoming_utp").toBool(), false);
    }

    void loopbackTalksTcpOnOneAddressOnly()
    {
        const SessionConfig config = MakeLoopbackConfig(QStringLiteral("127.0.0.7"), 4242);
        const QVariantMap settings = DescribeSessionSettings(config);
        for (const char* feature : {"enable_upnp", "enable_natpmp", "enable_lsd", "enable_dht", "enable_outgoing_utp",
                                    "enable_incoming_utp"})
            QVERIFY2(settings.contains(feature) && !settings.value(feature).toBool(), feature);
        QCOMPARE(settings.value("listen_interfaces").toString(), QStringLiteral("127.0.0.7:4242"));
        QCOMPARE(settings.value("max_retry_port_bind").toInt(), 0);
        QCOMPARE(settings.value("outgoing_interfaces").toString(), QStringLiteral("127.0.0.7"));
        QCOMPARE(settings.value("allow_multiple_connections_per_ip").toBool(), true);
        QCOMPARE(config.limitLocalPeers, true);
    }

    // A benchmark's settings by the library's own names come last, over
    // the profile's; an unknown name or a value of the wrong kind is left
    // out, never taken as something else.
    void librarySettingsByNameComeLast()
    {
        SessionConfig config = MakeLoopbackConfig(QStringLiteral("127.0.0.7"));
        config.librarySettings = {QStringLiteral("request_queue_time=7"), QStringLiteral("enable_upnp=true"),
                                  QStringLiteral("user_agent=bench agent"), QStringLiteral("no_such_setting=1"),
                                  QStringLiteral("connection_speed=fast"), QStringLiteral("enable_lsd=yes")};
        const QVariantMap settings = DescribeSessionSettings(config);
        QCOMPARE(settings.value("request_queue_time").toInt(), 7);
        QCOMPARE(settings.value("enable_upnp").toBool(), true);
        QCOMPARE(settings.value("user_agent").toString(), QStringLiteral("bench agent"));
        QVERIFY(!settings.contains("no_such_setting"));
        QVERIFY(!settings.contains("connection_speed"));
        QCOMPARE(settings.value("enable_lsd").toBool(), false);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestSessionConfig)
#include "tst_session_config.moc"
