// Players far apart, with the production session: three players with
// addresses of their own, 100 ms apart in a round trip, trade pieces with
// each other and not only with the seeder; so do two players behind home
// routers that far apart; a player behind a home router sends to one with
// an address of its own over uTP; a café 100 ms from the seeder gets the payload
// from about one copy; and a player whose link drops for a few seconds and
// returns with its address trades again soon after.
//
// The networks are those of tests/support/nat-world.sh, with the seeder's,
// the players' and the routers' links delayed 25 ms each way. Every peer is this executable started again
// in "--peer" mode inside its namespace (tests/support/NetPeer.h). Needs root
// for the namespaces, iproute2, nftables, opentracker, node, npm's
// bittorrent-tracker and the VDE switch and wire filter; skips otherwise.
#include "FailureText.h"
#include "NetPeer.h"
#include "SamplePayload.h"
#include "SwarmFixture.h"
#include "TorrentMaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>
#include <vector>

namespace {
bool g_isolated = false;
QString g_why;

constexpr qint64 kPayloadSize = 4 << 20;
// The seeder's upload: 16 s for one copy of the payload.
constexpr int kSeederUploadLimit = 256 << 10;
const QString kTracker = QStringLiteral("http://10.66.0.1:9800/announce");
// Each link, the seeder's, each player's and each router's, 25 ms each way:
// any two hosts are 100 ms apart.
const QString kDelays =
    QStringLiteral("qn-seed=25 qn-p1=25 qn-p2=25 qn-p3=25 qn-r1=25 qn-r2=25 qn-cafe=25");
// How long the link of the player that blinks stays down: long enough that
// TCP's retries on the connections to it are 12.8 s apart by then, so that
// the peers learn only well after the return that this side closed them,
// should it have.
constexpr int kLinkDownMs = 15000;
// A guard against a player that does not come back, not a target: before a
// dropped link kept its connections, each peer refused the returning
// player's new one as the duplicate of the dead one it held, and the
// refused attempts were retried only a minute later.
constexpr int kResumeGuardMs = 30000;

bool WriteFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

bool Ip(const QStringList& args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}
}  // namespace

class TestEngineDistance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no namespaces of its own: %1").arg(g_why)));
        for (const char* tool : {"ip", "nft", "opentracker", "bash", "node", "npm", "vde_switch", "wirefilter"}) {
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
        const auto torrent = MakeTorrent(m_payload, make);
        QVERIFY2(torrent, qPrintable(FailureText(torrent)));
        m_torrent = dir.filePath(QStringLiteral("distance.torrent"));
        QVERIFY(WriteFile(m_torrent, torrent.Value()));
        QString why;
        QVERIFY2(m_world.Start(dir.filePath(QStringLiteral("world")), m_torrent, 280, kDelays, &why), qPrintable(why));
    }

    // Every player learns of the others from one tracker answer, so with
    // this much distance each opens a connection to every other before the
    // other's arrives. One of each pair must survive: the players trade, and
    // the seeder sends well under the three copies it would send alone (the
    // seeder here shows every peer the whole payload: about two copies).
    void playersFarApartTradePieces()
    {
        const std::vector<PeerReport> reports = Crowd({QStringLiteral("qn-p1"), QStringLiteral("qn-p2"), QStringLiteral("qn-p3")});
        if (QTest::currentTestFailed()) return;
        const PeerReport& sent = reports.front();
        const qint64 traded = std::accumulate(reports.begin() + 1, reports.end(), qint64(0),
                                              [](qint64 sum, const PeerReport& player) { return sum + player.uploaded; });
        QVERIFY2(traded >= kPayloadSize / 2, qPrintable(QStringLiteral("the players sent each other %1 bytes, the seeder %2")
                                                        .arg(traded)
                                                        .arg(sent.uploaded)));
        QVERIFY2(sent.uploaded < kPayloadSize * 5 / 2,
                 qPrintable(QStringLiteral("the seeder sent %1 bytes: the players hardly traded").arg(sent.uploaded)));
    }

    // The same distance between two players behind home routers (uTP,
    // through openings their own packets made).
    void playersBehindRoutersFarApartTradePieces()
    {
        const std::vector<PeerReport> reports = Crowd({QStringLiteral("qn-h1"), QStringLiteral("qn-h2")});
        if (QTest::currentTestFailed()) return;
        QVERIFY2(reports[0].uploaded < kPayloadSize * 19 / 10,
                 qPrintable(QStringLiteral("the seeder sent %1 bytes: the players hardly traded").arg(reports[0].uploaded)));
    }

    // A player with an address of its own, then one behind a home router,
    // which opens TCP connections to the seeder and to the first at once,
    // before any peer has told it that it is behind a router; what it sends
    // through them leaves through its router's short queue. So once the
    // first player wants pieces from it, that connection is made again over
    // uTP, while the one to the seeder, which only sends, stays on TCP: what
    // the players gave each other came over uTP.
    void playerBehindRouterSendsToReachablePlayerOverUtp()
    {
        const std::vector<PeerReport> reports =
            Crowd({QStringLiteral("qn-p1"), QStringLiteral("qn-h1")}, Start::EachOnceThePreviousHasBytes);
        if (QTest::currentTestFailed()) return;
        const PeerReport& sent = reports[0];
        const PeerReport& reachable = reports[1];
        const PeerReport& routed = reports[2];
        QVERIFY2(routed.opensUtp && !reachable.opensUtp, "only the player behind the router opens uTP");
        QVERIFY2(reachable.overUtp > 0, "the player with its own address got nothing over uTP");
        const qint64 seederOverTcp = sent.uploaded - sent.sentOverUtp;
        const qint64 betweenPlayersOverTcp = reachable.overTcp + routed.overTcp - seederOverTcp;
        QVERIFY2(betweenPlayersOverTcp < kPayloadSize / 4,
                 qPrintable(QStringLiteral("the players gave each other %1 bytes over TCP (the seeder sent %2 over TCP)")
                                .arg(betweenPlayersOverTcp)
                                .arg(seederOverTcp)));
    }

    // Three machines behind one café router, 100 ms from the seeder: the
    // tracker knows them as one address, and they find each other on their
    // LAN; the seeder sends well under three copies.
    void cafeFarFromTheSeederGetsThePayloadOnce()
    {
        const std::vector<PeerReport> reports = Crowd({QStringLiteral("qn-c1"), QStringLiteral("qn-c2"), QStringLiteral("qn-c3")});
        if (QTest::currentTestFailed()) return;
        QVERIFY2(reports[0].uploaded < kPayloadSize * 2,
                 qPrintable(QStringLiteral("the seeder sent %1 bytes to the café").arg(reports[0].uploaded)));
    }

    // A player's link drops in the middle of the download (the far end of
    // its cable: it keeps its address) and returns 15 s later: it gets bytes
    // again soon after, and completes.
    void aLinkThatDropsAndReturnsResumes()
    {
        const QDir dir(m_dir.path());
        CNetPeer seeder;
        QVERIFY(seeder.Start(QStringLiteral("qn-seed"), m_torrent, dir.filePath(QStringLiteral("seed")), kSeederUploadLimit));
        QVERIFY2(WaitForPeers([&] { return seeder.Seeding(); }, 60000), qPrintable(seeder.Output()));
        CNetPeer blinking, steady;
        for (auto [peer, ns] : {std::pair{&blinking, QStringLiteral("qn-p1")}, std::pair{&steady, QStringLiteral("qn-p2")}}) {
            const QString folder = dir.filePath(QStringLiteral("blink-") + ns);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(peer->Start(ns, m_torrent, folder, 0));
        }
        QVERIFY2(WaitForPeers([&] { return blinking.Report().done >= kPayloadSize / 4; }, 60000),
                 qPrintable(blinking.Output()));
        QVERIFY2(!blinking.Seeding(), "the download was over before the link dropped");

        QVERIFY2(Ip({QStringLiteral("-n"), QStringLiteral("qn-inet"), QStringLiteral("link"), QStringLiteral("set"),
                     QStringLiteral("p-p1"), QStringLiteral("down")}),
                 "cannot take the player's link down");
        QTest::qWait(kLinkDownMs);  // the outage itself
        QVERIFY2(Ip({QStringLiteral("-n"), QStringLiteral("qn-inet"), QStringLiteral("link"), QStringLiteral("set"),
                     QStringLiteral("p-p1"), QStringLiteral("up")}),
                 "cannot bring the player's link back");
        QElapsedTimer sinceBack;
        sinceBack.start();
        const qint64 doneAtReturn = blinking.Report().done;
        QVERIFY2(WaitForPeers([&] { return blinking.Report().done > doneAtReturn || blinking.Seeding(); }, kResumeGuardMs),
                 qPrintable(QStringLiteral("no byte in %1 s after the link returned\n").arg(kResumeGuardMs / 1000) +
                            blinking.Output()));
        qInfo("resumed %.1f s after the link returned", double(sinceBack.elapsed()) / 1000);
        QVERIFY2(WaitForPeers([&] { return blinking.Seeding() && steady.Seeding(); }, 90000),
                 qPrintable(blinking.Output() + steady.Output()));
        QVERIFY(CSwarmFixture::SameContents(dir.filePath(QStringLiteral("blink-qn-p1/payload.bin")), m_payload));
        for (CNetPeer* peer : {&seeder, &blinking, &steady}) {
            const QString report = peer->SanitizerReport();
            QVERIFY2(report.isEmpty(), qPrintable(report));
        }
    }

private:
    // The seeder (slow upload) in qn-seed and players in 'namespaces' on the
    // torrent: all complete with the payload. Returns the last reports of
    // the seeder, then of each player. The players start together, or each
    // once the one before it got its first bytes (the tracker then names
    // the players before it to it in its first answer).
    enum class Start { Together, EachOnceThePreviousHasBytes };
    std::vector<PeerReport> Crowd(const QStringList& namespaces, Start start = Start::Together)
    {
        const QDir dir(m_dir.path());
        CNetPeer seeder;
        if (!seeder.Start(QStringLiteral("qn-seed"), m_torrent, dir.filePath(QStringLiteral("seed")), kSeederUploadLimit)) {
            QTest::qFail("the seeder did not start", __FILE__, __LINE__);
            return {};
        }
        if (!WaitForPeers([&] { return seeder.Seeding(); }, 60000)) {
            QTest::qFail(qPrintable(seeder.Output()), __FILE__, __LINE__);
            return {};
        }
        std::vector<std::unique_ptr<CNetPeer>> players;
        const QString tag = QLatin1String(QTest::currentTestFunction());
        for (const QString& ns : namespaces) {
            if (start == Start::EachOnceThePreviousHasBytes && !players.empty() &&
                !WaitForPeers([&] { return players.back()->Report().done > 0; }, 60000)) {
                QTest::qFail(qPrintable(players.back()->Output()), __FILE__, __LINE__);
                return {};
            }
            players.push_back(std::make_unique<CNetPeer>());
            const QString folder = dir.filePath(tag + QLatin1Char('-') + ns);
            dir.mkpath(folder);
            players.back()->Start(ns, m_torrent, folder, 0);
        }
        QElapsedTimer clock;
        clock.start();
        const auto allSeeding = [&] {
            return std::all_of(players.begin(), players.end(), [](const auto& player) { return player->Seeding(); });
        };
        if (!WaitForPeers(allSeeding, 150000)) {
            QString outputs;
            for (const auto& player : players) outputs += player->Output();
            QTest::qFail(qPrintable(outputs + seeder.Output()), __FILE__, __LINE__);
            return {};
        }
        const double seconds = clock.elapsed() / 1000.0;
        for (const QString& ns : namespaces) {
            if (!CSwarmFixture::SameContents(dir.filePath(tag + QLatin1Char('-') + ns + QStringLiteral("/payload.bin")),
                                             m_payload)) {
                QTest::qFail(qPrintable(ns + QStringLiteral(" got another payload")), __FILE__, __LINE__);
                return {};
            }
        }
        // The seeder's count only grows: wait until it holds at least what
        // the players received from somebody, less what they sent each other.
        std::vector<PeerReport> reports{seeder.Report()};
        for (const auto& player : players) reports.push_back(player->Report());
        const qint64 traded = std::accumulate(reports.begin() + 1, reports.end(), qint64(0),
                                              [](qint64 sum, const PeerReport& player) { return sum + player.uploaded; });
        const qint64 fromSeeder = kPayloadSize * qint64(players.size()) - traded;
        WaitForPeers([&] { return seeder.Report().uploaded >= fromSeeder; }, 5000);
        reports.front() = seeder.Report();
        qInfo("%.1f s; the seeder sent %.2f payloads, the players %.2f to each other", seconds,
              double(reports.front().uploaded) / kPayloadSize, double(traded) / kPayloadSize);
        for (CNetPeer* peer : {&seeder}) {
            const QString report = peer->SanitizerReport();
            if (!report.isEmpty()) QTest::qFail(qPrintable(report), __FILE__, __LINE__);
        }
        for (const auto& player : players) {
            const QString report = player->SanitizerReport();
            if (!report.isEmpty()) QTest::qFail(qPrintable(report), __FILE__, __LINE__);
        }
        return reports;
    }

    QTemporaryDir m_dir;
    QString m_payload;
    QString m_torrent;
    CNatWorld m_world;
};

int main(int argc, char** argv) { return NetPeerTestMain<TestEngineDistance>(argc, argv, &g_isolated, &g_why); }
#include "tst_engine_distance.moc"
