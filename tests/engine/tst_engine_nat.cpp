// Players behind routers, with the production session: two players behind
// home routers that drop unsolicited packets (masquerade, no forwarded
// ports, no UPnP) trade pieces with each other, so do two players whose
// routers translate IPv4 to a random port for every flow and keep a stateful
// firewall on IPv6, two such players whose routers leave IPv6 open trade over
// uTP there, two behind the firewalls that hear of each other over both
// families try IPv6 over uTP as soon as they find their IPv4 routers, and a
// café's machines behind one router find each other on their LAN by local
// discovery alone.
//
// The networks are namespaces that tests/support/nat-world.sh builds with the
// benchmarks' router helper (bench/lib/nat.sh): an internet bridge of private
// addresses (IPv4 and IPv6) with opentracker, a dual-stack tracker and the
// publisher's seeder, four homes and a café. Every peer is this executable
// started again in "--peer" mode inside its namespace ('ip netns exec'),
// printing its state twice a second. Needs root for the namespaces,
// iproute2, nftables, opentracker, node and npm's bittorrent-tracker; skips
// otherwise.
#include "FailureText.h"
#include "NetPeer.h"
#include "PrivateNamespaces.h"
#include "SamplePayload.h"
#include "SessionConfig.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {
bool g_isolated = false;
QString g_why;

constexpr qint64 kPayloadSize = 4 << 20;
// The seeder's upload: alone it needs 16 s for one copy of the payload, so
// two players that cannot reach each other take 32 s and make it send two.
constexpr int kSeederUploadLimit = 256 << 10;
const QString kTracker = QStringLiteral("http://10.66.0.1:9800/announce");
// The dual-stack tracker, named by its IPv6 address: the players of the
// firewalled homes hear of each other over IPv6 alone.
const QString kIpv6Tracker = QStringLiteral("http://[fd00:98::1]:9801/announce");
// The dual-stack tracker by a name with an A and an AAAA record (the test's
// own /etc/hosts): players announce over both families.
const QString kDualStackTracker = QStringLiteral("http://tracker.nat.test:9801/announce");
// Nobody answers here: the café's torrent has no working tracker.
const QString kDeadTracker = QStringLiteral("http://10.66.0.1:9899/announce");

bool WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
}  // namespace

class TestEngineNat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no namespaces of its own: %1").arg(g_why)));
        for (const char* tool : {"ip", "nft", "opentracker", "bash", "node", "npm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool)));
        }
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("seed"));
        m_payload = dir.filePath(QStringLiteral("seed/payload.bin"));
        const auto written = WriteSamplePayload(m_payload, kPayloadSize);
        QVERIFY2(written, qPrintable(FailureText(written)));
        TorrentMakeOptions make;
        make.pieceLength = 64 << 10;
        make.trackers = {kTracker};
        const auto homes = MakeTorrent(m_payload, make);
        QVERIFY2(homes, qPrintable(FailureText(homes)));
        m_torrent = dir.filePath(QStringLiteral("homes.torrent"));
        QVERIFY(WriteFile(m_torrent, homes.Value()));
        make.trackers = {kIpv6Tracker};
        const auto firewalled = MakeTorrent(m_payload, make);
        QVERIFY2(firewalled, qPrintable(FailureText(firewalled)));
        m_ipv6Torrent = dir.filePath(QStringLiteral("firewalled.torrent"));
        QVERIFY(WriteFile(m_ipv6Torrent, firewalled.Value()));
        make.trackers = {kDualStackTracker};
        const auto reachable = MakeTorrent(m_payload, make);
        QVERIFY2(reachable, qPrintable(FailureText(reachable)));
        m_dualStackTorrent = dir.filePath(QStringLiteral("reachable.torrent"));
        QVERIFY(WriteFile(m_dualStackTorrent, reachable.Value()));
        // The peers' 'ip netns exec' keeps this process's mounts, the file
        // over /etc/hosts included.
        const QString hosts = dir.filePath(QStringLiteral("hosts"));
        QVERIFY(WriteFile(hosts, "127.0.0.1 localhost\n::1 localhost\n10.66.0.1 tracker.nat.test\n"
                                 "fd00:98::1 tracker.nat.test\n"));
        QString why;
        QVERIFY2(BindFileOver(hosts, QStringLiteral("/etc/hosts"), &why), qPrintable(why));
        make.trackers = {kDeadTracker};
        const auto cafe = MakeTorrent(m_payload, make);
        QVERIFY2(cafe, qPrintable(FailureText(cafe)));
        m_cafeTorrent = dir.filePath(QStringLiteral("cafe.torrent"));
        QVERIFY(WriteFile(m_cafeTorrent, cafe.Value()));

        QVERIFY2(m_world.Start(dir.filePath(QStringLiteral("world")), m_torrent, 280, QString(), &why), qPrintable(why));
    }

    // Both players' routers drop whatever they did not ask for, and nothing
    // forwards a port to them: they reach each other only over uTP, through
    // openings their own packets made (hole punching, with the seeder as
    // introducer, among them). Each finds itself behind a router when the
    // seeder tells at which address it sees it, and opens uTP from then on;
    // the seeder, with an address of its own, stays on TCP. The seeder's upload is slow, and it sends
    // less than two copies of the payload for two complete players: the
    // rest they traded. (Players that cannot reach each other make it send
    // two; the first seconds, before they meet, go to the seeder alone.)
    void playersBehindRoutersTradePieces()
    {
        std::array<PeerReport, 3> reports;
        Trade(m_torrent, QStringLiteral("qn-h1"), QStringLiteral("qn-h2"), &reports);
        if (QTest::currentTestFailed()) return;
        const auto& [sent, first, second] = reports;
        QVERIFY2(first.opensUtp && second.opensUtp, "a player behind a router did not open uTP");
        QVERIFY2(!sent.opensUtp, "the seeder, reachable at its own address, opened uTP");
    }

    // Each player's IPv4 leaves from a random port for every flow (no hole
    // punching can work there) and the tracker is reached over IPv6 alone;
    // over IPv6 each player has an address of its own, behind its router's
    // stateful firewall: a TCP connection from either side is dropped, and
    // a uTP flow gets through once both sides sent on it. The seeder sends
    // less than two copies for two complete players: the rest they traded.
    void playersBehindIpv6FirewallsTradePieces()
    {
        std::array<PeerReport, 3> reports;
        Trade(m_ipv6Torrent, QStringLiteral("qn-h3"), QStringLiteral("qn-h4"), &reports);
        if (QTest::currentTestFailed()) return;
        const auto& [sent, first, second] = reports;
        // Between the players nothing but uTP gets through; one of them
        // finding the firewalls is enough, its greetings open the other's.
        QVERIFY2(first.overUtp > 0 && second.overUtp > 0, "a player got nothing from the other one");
        QVERIFY2(first.opensUtp || second.opensUtp, "neither player opened uTP");
        QVERIFY2(!sent.opensUtp, "the seeder, reachable at its own address, opened uTP");
    }

    // The same carrier NAT on IPv4, and IPv6 without a firewall: the players
    // reach each other over IPv6 at their own addresses, over TCP at first.
    // The seeder tells each over IPv4 that it is behind a router, whose
    // link carries its IPv6 too: from then on it opens uTP, and the TCP
    // connection it opened over IPv6 is made again over uTP. So the players
    // trade over uTP: more came to them over it than the seeder sent over it.
    void playersReachableOverIpv6TradeOverUtp()
    {
        std::array<PeerReport, 3> reports;
        Trade(m_dualStackTorrent, QStringLiteral("qn-h5"), QStringLiteral("qn-h6"), &reports);
        if (QTest::currentTestFailed()) return;
        const auto& [sent, first, second] = reports;
        QVERIFY2(first.opensUtp && second.opensUtp, "a player behind a carrier NAT did not open uTP");
        const qint64 betweenPlayers = first.overUtp + second.overUtp - sent.sentOverUtp;
        QVERIFY2(betweenPlayers > 0, qPrintable(QStringLiteral("the players got %1 bytes from each other over uTP: "
                                                               "they stayed on TCP")
                                                    .arg(betweenPlayers)));
    }

    // The carrier NAT and the IPv6 firewall again, with players that hear of
    // each other over both families: the seeder's answer over IPv4 tells
    // each that it is behind a router, whose link carries its IPv6 too, so
    // from then on what it opens over IPv6 goes over uTP at once. The
    // players meet there, greeting each other, without waiting for the
    // silence of their TCP attempts that would tell them of the firewalls.
    void playersBehindCarrierNatTryIpv6OverUtpAtOnce()
    {
        std::array<PeerReport, 3> reports;
        std::array<QString, 2> said;
        Trade(m_dualStackTorrent, QStringLiteral("qn-h3"), QStringLiteral("qn-h4"), &reports, &said);
        if (QTest::currentTestFailed()) return;
        const auto& [sent, first, second] = reports;
        QVERIFY2(first.opensUtp && second.opensUtp, "a player behind a carrier NAT did not open uTP");
        const qint64 betweenPlayers = first.overUtp + second.overUtp - sent.sentOverUtp;
        QVERIFY2(betweenPlayers > 0, qPrintable(QStringLiteral("the players got %1 bytes from each other over uTP")
                                                    .arg(betweenPlayers)));
        for (const QString& output : said) {
            QVERIFY2(!output.contains(QLatin1String("behind a firewall on IPv6")),
                     "a player waited for its IPv6 attempts to go unanswered before it tried uTP there");
        }
    }

    // The café's torrent has no working tracker and the DHT knows nobody:
    // the machines on the café's LAN meet by local discovery alone, and
    // the two downloaders get the payload from the third.
    void cafeMachinesFindEachOtherOnTheirLan()
    {
        const QDir dir(m_dir.path());
        CNetPeer seeder;
        QVERIFY(seeder.Start(QStringLiteral("qn-c1"), m_cafeTorrent, dir.filePath(QStringLiteral("seed")), 0));
        QVERIFY2(WaitForPeers([&] { return seeder.Seeding(); }, 60000), qPrintable(seeder.Output()));
        std::vector<std::unique_ptr<CNetPeer>> machines;
        for (const QString& ns : {QStringLiteral("qn-c2"), QStringLiteral("qn-c3")}) {
            machines.push_back(std::make_unique<CNetPeer>());
            dir.mkpath(QStringLiteral("cafe-") + ns);
            QVERIFY(machines.back()->Start(ns, m_cafeTorrent, dir.filePath(QStringLiteral("cafe-") + ns), 0));
        }
        const auto allSeeding = [&] { return machines[0]->Seeding() && machines[1]->Seeding(); };
        QVERIFY2(WaitForPeers(allSeeding, 90000), qPrintable(machines[0]->Output() + machines[1]->Output() + seeder.Output()));
        for (const QString& ns : {QStringLiteral("qn-c2"), QStringLiteral("qn-c3")}) {
            QVERIFY(CSwarmFixture::SameContents(dir.filePath(QStringLiteral("cafe-") + ns + QStringLiteral("/payload.bin")),
                                                m_payload));
        }
    }

private:
    // The seeder (slow upload) in qn-seed and two players in namespaces
    // 'first' and 'second' on 'torrent': both complete, the seeder sends less
    // than two copies of the payload (players that cannot reach each other
    // make it send two; the first seconds, before they meet, go to the
    // seeder alone). 'reports' gets the last reports of the seeder and the
    // players.
    // 'said', if given, gets everything each player printed.
    void Trade(const QString& torrent, const QString& first, const QString& second, std::array<PeerReport, 3>* reports,
               std::array<QString, 2>* said = nullptr)
    {
        const QDir dir(m_dir.path());
        CNetPeer seeder;
        QVERIFY(seeder.Start(QStringLiteral("qn-seed"), torrent, dir.filePath(QStringLiteral("seed")),
                             kSeederUploadLimit));
        QVERIFY2(WaitForPeers([&] { return seeder.Seeding(); }, 60000), qPrintable(seeder.Output()));
        // A folder of its own for each player of each torrent: a home met
        // again starts from nothing.
        const auto folder = [&](const QString& ns) {
            return dir.filePath(ns + QLatin1Char('-') + QFileInfo(torrent).baseName());
        };
        std::vector<std::unique_ptr<CNetPeer>> players;
        for (const QString& ns : {first, second}) {
            players.push_back(std::make_unique<CNetPeer>());
            dir.mkpath(folder(ns));
            QVERIFY(players.back()->Start(ns, torrent, folder(ns), 0));
        }
        QElapsedTimer clock;
        clock.start();
        const auto allSeeding = [&] { return players[0]->Seeding() && players[1]->Seeding(); };
        QVERIFY2(WaitForPeers(allSeeding, 120000),
                 qPrintable(players[0]->Output() + players[1]->Output() + seeder.Output()));
        const double seconds = clock.elapsed() / 1000.0;
        for (const QString& ns : {first, second})
            QVERIFY(CSwarmFixture::SameContents(folder(ns) + QStringLiteral("/payload.bin"), m_payload));
        // The seeder's count only grows: read after two more of its reports
        // (half a second apart), it holds all it sent to players that were done.
        const int seederReports = seeder.ReportsSeen();
        QVERIFY2(WaitForPeers([&] { return seeder.ReportsSeen() >= seederReports + 2; }, 10000),
                 "the seeder printed no report for 10 s");
        const PeerReport sent = seeder.Report();
        const PeerReport a = players[0]->Report();
        const PeerReport b = players[1]->Report();
        *reports = {sent, a, b};
        if (said) *said = {players[0]->Printed(), players[1]->Printed()};
        qInfo("%.1f s; seeder sent %.2f payloads; received over uTP %.2f + %.2f, hole-punched %.2f + %.2f, "
              "TCP %.2f + %.2f",
              seconds, double(sent.uploaded) / kPayloadSize, double(a.overUtp) / kPayloadSize,
              double(b.overUtp) / kPayloadSize, double(a.holepunched) / kPayloadSize,
              double(b.holepunched) / kPayloadSize, double(a.overTcp) / kPayloadSize,
              double(b.overTcp) / kPayloadSize);
        for (CNetPeer* peer : {&seeder, players[0].get(), players[1].get()}) {
            const QString report = peer->SanitizerReport();
            QVERIFY2(report.isEmpty(), qPrintable(report));
        }
        QVERIFY2(sent.uploaded < kPayloadSize * 19 / 10,
                 qPrintable(QStringLiteral("the seeder sent %1 bytes: the players hardly traded\n%2%3")
                                .arg(sent.uploaded)
                                .arg(players[0]->Output(), players[1]->Output())));
    }

    QTemporaryDir m_dir;
    QString m_payload;
    QString m_torrent;
    QString m_ipv6Torrent;
    QString m_dualStackTorrent;
    QString m_cafeTorrent;
    CNatWorld m_world;
};

int main(int argc, char** argv) { return NetPeerTestMain<TestEngineNat>(argc, argv, &g_isolated, &g_why); }
#include "tst_engine_nat.moc"
