// IPv6 in the production session: it announces to a tracker named by a host
// name with an IPv4 and an IPv6 address over both families, downloads from a
// peer that only IPv6 reaches, counts that peer in the status, and holds it
// to the user's rate limit; a seed server bound to an IPv4 and an IPv6
// address serves both families and counts its peers by family.
//
// Everything runs in namespaces of the test's own: a network namespace with
// only loopback, where the private IPv6 addresses fd00:6::1 and fd00:6::2 are
// added, and a mount namespace where the test's own /etc/hosts names the
// tracker. The tracker is the npm package bittorrent-tracker (HTTP on both
// families); the seeder listens on fd00:6::2 alone. Needs root, iproute2,
// node and that package; skips without the namespaces or node.
#include "DualStackTracker.h"
#include "FailureText.h"
#include "HttpFetch.h"
#include "PrivateNamespaces.h"
#include "ProcessStop.h"
#include "SamplePayload.h"
#include "SeedProcess.h"
#include "SessionConfig.h"
#include "SwarmFixture.h"
#include "TestMain.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
bool g_isolated = false;
QString g_why;

constexpr qint64 kPayloadSize = 4 << 20;
constexpr int kTrackerPort = 9800;
const QString kTrackerAddress = QStringLiteral("fd00:6::1");
const QString kSeederAddress = QStringLiteral("fd00:6::2");
// The seed server's IPv6 address, and a downloader's that only IPv6 has.
const QString kSeedServerAddress = QStringLiteral("fd00:6::3");
const QString kDownloaderAddress = QStringLiteral("fd00:6::4");
const QString kTool = QStringLiteral(QUILLFEN_PUBLISH_TOOL);
const QString kTracker = QStringLiteral("http://tracker.test:9800/announce");

bool WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

bool Run(const QString& program, const QStringList& args, QString* why)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *why = QStringLiteral("%1 %2: %3").arg(program, args.join(QLatin1Char(' ')),
                                             QString::fromLocal8Bit(process.readAll()) + process.errorString());
    return false;
}

// Asks 'done' every 50 ms, processing events, until it holds or 'timeoutMs' passed.
bool Wait(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(50);
    }
    return true;
}

// The session of a production build, with no DHT contacts (nothing outside
// the namespace to reach).
std::unique_ptr<CTorrentEngine> ProductionEngine()
{
    return std::make_unique<CTorrentEngine>(MakeSessionConfig(SessionProfile::Production, QString(), QStringList()));
}
}  // namespace

class TestEngineIpv6 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no namespaces of its own: %1").arg(g_why)));
        if (const QString why = DualStackTrackerUnavailable(); !why.isEmpty()) QSKIP(qPrintable(why));
        const QString source = qEnvironmentVariable("QUILLFEN_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "run it through ctest (QUILLFEN_SOURCE_DIR)");
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());

        QString why;
        for (const QString& address : {kTrackerAddress, kSeederAddress, kSeedServerAddress, kDownloaderAddress}) {
            QVERIFY2(Run(QStringLiteral("ip"), {QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("add"),
                                               address + QStringLiteral("/128"), QStringLiteral("dev"),
                                               QStringLiteral("lo")},
                         &why),
                     qPrintable(why));
        }
        // The tracker's name has an A and an AAAA record.
        const QString hosts = dir.filePath(QStringLiteral("hosts"));
        QVERIFY(WriteFile(hosts, QStringLiteral("127.0.0.1 localhost tracker.test\n::1 localhost\n%1 tracker.test\n")
                                     .arg(kTrackerAddress)
                                     .toLatin1()));
        QVERIFY2(BindFileOver(hosts, QStringLiteral("/etc/hosts"), &why), qPrintable(why));

        dir.mkpath(QStringLiteral("seed"));
        m_payload = dir.filePath(QStringLiteral("seed/payload.bin"));
        const auto written = WriteSamplePayload(m_payload, kPayloadSize);
        QVERIFY2(written, qPrintable(FailureText(written)));
        TorrentMakeOptions make;
        make.pieceLength = 64 << 10;
        make.trackers = {kTracker};
        const auto torrent = MakeTorrent(m_payload, make);
        QVERIFY2(torrent, qPrintable(FailureText(torrent)));
        m_torrent = dir.filePath(QStringLiteral("payload.torrent"));
        QVERIFY(WriteFile(m_torrent, torrent.Value()));

        m_tracker.setProcessChannelMode(QProcess::MergedChannels);
        m_tracker.start(QStringLiteral("node"), {source + QStringLiteral("/tests/support/dual-stack-tracker.mjs"),
                                                 QString::number(kTrackerPort)});
        QVERIFY2(Wait([&] { return TrackerLog().contains(QLatin1String("ready\n")) ||
                                   m_tracker.state() == QProcess::NotRunning; },
                      20000) &&
                     TrackerLog().contains(QLatin1String("ready\n")),
                 qPrintable(TrackerLog()));

        // The seeder has an IPv6 address alone: only IPv6 reaches it.
        m_seeder = std::make_unique<CTorrentEngine>(MakeLoopbackConfig(kSeederAddress));
        QVERIFY(m_seeder->StartAndWait());
        const auto added = m_seeder->AddPayloadTorrent(m_torrent, dir.filePath(QStringLiteral("seed")));
        QVERIFY2(added, qPrintable(added ? QString() : added.Reason().libraryText));
        QVERIFY2(Wait([&] { return m_seeder->GetStatus().state == TorrentState::Seeding &&
                                   TrackerLog().contains(QStringLiteral("announce %1 ").arg(kSeederAddress)); },
                      30000),
                 qPrintable(StatusSummary(m_seeder.get()) + QLatin1Char('\n') + TrackerLog()));
    }

    void cleanupTestCase()
    {
        m_seeder.reset();
        StopProcess(m_tracker);
    }

    // The production session announces from its IPv4 and its IPv6 sockets
    // (the tracker sees it at both families, on its port), learns of the
    // seeder from the IPv6 answers and downloads from it. (Unlimited on
    // loopback the download may end between two snapshots; the peer count
    // of an IPv6 peer is checked by the rate-limited download below.)
    void announcesOverBothFamiliesAndDownloadsFromAnIpv6OnlyPeer()
    {
        auto engine = ProductionEngine();
        QVERIFY(engine->StartAndWait());
        const int port = engine->ListenPort();
        const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("download"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY2(AddTorrentTo(engine.get(), m_torrent, folder, nullptr, &error), qPrintable(error));
        QVERIFY2(Wait([&] { return engine->GetStatus().state == TorrentState::Seeding; }, 60000),
                 qPrintable(StatusSummary(engine.get()) + QLatin1Char('\n') + TrackerLog()));
        QVERIFY(CSwarmFixture::SameContents(QDir(folder).filePath(QStringLiteral("payload.bin")), m_payload));

        const QString log = TrackerLog();
        const QRegularExpression ipv4(QStringLiteral("announce [0-9.]+ %1 ").arg(port));
        const QRegularExpression ipv6(QStringLiteral("announce [0-9a-f:]*:[0-9a-f:]* %1 ").arg(port));
        QVERIFY2(log.contains(ipv4), qPrintable(QStringLiteral("no IPv4 announce from port %1:\n%2").arg(port).arg(log)));
        QVERIFY2(log.contains(ipv6), qPrintable(QStringLiteral("no IPv6 announce from port %1:\n%2").arg(port).arg(log)));
    }

    // The user's rate limit holds for a peer on IPv6 as for any other. The
    // library exempts peers of a local network from the limits, by address:
    // on IPv6 unique local (fc00::/7), link-local and loopback addresses, as
    // the private ranges on IPv4; every other IPv6 address (a player's own,
    // from the carrier) is held to them. The test's IPv6 internet has unique
    // local addresses, so its session counts its local peers like the others
    // (as tst_engine_nat's emulated internet does). Unlimited, the payload
    // comes over loopback in well under a second; at 128 KiB/s the first
    // three seconds bring about 400 KiB.
    void anIpv6PeerObeysTheRateLimit()
    {
        constexpr int kLimit = 128 << 10;
        SessionConfig config = MakeSessionConfig(SessionProfile::Production, QString(), QStringList());
        config.limitLocalPeers = true;
        auto engine = std::make_unique<CTorrentEngine>(config);
        QVERIFY(engine->StartAndWait());
        engine->SetRateLimits(kLimit);
        const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("limited"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY2(AddTorrentTo(engine.get(), m_torrent, folder, nullptr, &error), qPrintable(error));
        QVERIFY2(Wait([&] { return engine->GetStatus().totalDone > 0; }, 30000),
                 qPrintable(StatusSummary(engine.get()) + QLatin1Char('\n') + TrackerLog()));
        QTest::qWait(3000);
        const PayloadStatus status = engine->GetStatus();
        QVERIFY2(status.totalDone < kPayloadSize / 4,
                 qPrintable(QStringLiteral("%1 bytes in three seconds at a limit of %2 bytes a second")
                                .arg(status.totalDone)
                                .arg(kLimit)));
        QVERIFY(status.numPeers >= 1);
    }

    // `quillfen-publish seed` bound to an IPv4 and an IPv6 address serves a
    // downloader that has IPv4 alone and one that has IPv6 alone, and its
    // metrics count each by its family.
    void aSeedServerOnBothFamiliesCountsItsPeersByFamily()
    {
        const QDir dir(m_dir.path());
        const QString metrics = QStringLiteral("127.0.0.1:9710");
        CSeedProcess server(kTool);
        QVERIFY(server.Start({m_torrent, dir.filePath(QStringLiteral("seed")), QStringLiteral("--bind"),
                              QStringLiteral("127.0.0.2"), QStringLiteral("--bind"), kSeedServerAddress,
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--metrics"), metrics}));
        QVERIFY2(server.WaitForLine(QStringLiteral(" seeding")), qPrintable(server.Output()));
        QVERIFY2(Wait([&] { return TrackerLog().contains(QStringLiteral("announce 127.0.0.2 ")) &&
                                   TrackerLog().contains(QStringLiteral("announce %1 ").arg(kSeedServerAddress)); },
                      20000),
                 qPrintable(TrackerLog() + server.Output()));

        // Slow downloaders, so that both are still connected when counted.
        std::vector<std::unique_ptr<CTorrentEngine>> downloaders;
        for (const QString& address : {QStringLiteral("127.0.0.3"), kDownloaderAddress}) {
            downloaders.push_back(std::make_unique<CTorrentEngine>(MakeLoopbackConfig(address)));
            QVERIFY(downloaders.back()->StartAndWait());
            downloaders.back()->SetRateLimits(32 << 10);
            const QString folder =
                dir.filePath(QStringLiteral("by-family-") + QString(address).replace(QLatin1Char(':'), QLatin1Char('-')));
            QVERIFY(QDir().mkpath(folder));
            QString error;
            QVERIFY2(AddTorrentTo(downloaders.back().get(), m_torrent, folder, nullptr, &error), qPrintable(error));
        }
        const QUrl url(QStringLiteral("http://%1/metrics").arg(metrics));
        QByteArray text;
        const bool counted = Wait(
            [&] {
                text = HttpFetch(url).body;
                return text.contains("quillfen_seed_peers{transport=\"tcp\",family=\"ipv4\"} 1\n") &&
                       text.contains("quillfen_seed_peers{transport=\"tcp\",family=\"ipv6\"} 1\n");
            },
            30000);
        QVERIFY2(counted, qPrintable(QString::fromUtf8(text) + server.Output().right(600)));
        QVERIFY(text.contains("quillfen_seed_peers{transport=\"utp\",family=\"ipv6\"} 0\n"));
    }

private:
    QString TrackerLog()
    {
        m_trackerLog += QString::fromLocal8Bit(m_tracker.readAll());
        return m_trackerLog;
    }

    QTemporaryDir m_dir;
    QString m_payload;
    QString m_torrent;
    QProcess m_tracker;
    QString m_trackerLog;
    std::unique_ptr<CTorrentEngine> m_seeder;
};

QUILLFEN_TEST_MAIN_AFTER(QCoreApplication, TestEngineIpv6,
                         g_isolated = EnterPrivateNetwork(&g_why) && EnterPrivateMounts(&g_why))
#include "tst_engine_ipv6.moc"
