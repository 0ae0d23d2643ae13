// The engine downloading from web seeds (HTTP copies of the payload listed in
// the torrent's url-list), served by a real nginx with byte ranges on
// loopback: alone, next to a slow peer, a web seed that lies next to an honest
// peer, and one that answers 503. Each case ends with the exact payload and
// no error line. Runs in a network namespace of its own.
#include "NginxServer.h"
#include "PrivateNamespaces.h"
#include "SeedEngine.h"
#include "SwarmFixture.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTest>

namespace {
bool g_isolated = false;
QString g_why;

const QString kHonestSite = QStringLiteral("127.0.0.10");
const QString kLyingSite = QStringLiteral("127.0.0.11");
const QString kBusySite = QStringLiteral("127.0.0.12");
const QString kSlowSite = QStringLiteral("127.0.0.13");

// A copy of 'source' at 'target' with one byte flipped in the middle of
// every piece: nothing the liar sends passes the hash check.
bool WriteLyingCopy(const QString& source, const QString& target, int pieceLength)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    for (qint64 at = pieceLength / 2; at < bytes.size(); at += pieceLength) bytes[at] = char(bytes[at] ^ 0x5a);
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// The swarm's torrent again with the fixture's trackers and 'webSeeds' in its
// url-list: the same info-hash, so the tracker and the seeder know it.
bool WriteTorrentWithWebSeeds(const CSwarmFixture& swarm, const QStringList& webSeeds, const QString& target,
                              QString* error)
{
    const auto inspected = InspectTorrent(swarm.TorrentData());
    if (!inspected) {
        *error = inspected.Reason();
        return false;
    }
    const TorrentSummary& original = inspected.Value();
    TorrentMakeOptions make;
    make.trackers = {QStringLiteral("http://127.0.0.1:%1/announce").arg(swarm.TrackerPort()),
                     QStringLiteral("udp://127.0.0.1:%1/announce").arg(swarm.TrackerPort())};
    make.webSeeds = webSeeds;
    make.createdBy = QStringLiteral("quillfen tests");
    make.pieceLength = original.pieceLength;
    make.executable = true;
    const auto torrent = MakeTorrent(swarm.SeedPayloadPath(), make);
    if (!torrent) {
        *error = torrent.Reason();
        return false;
    }
    const auto made = InspectTorrent(torrent.Value());
    if (!made || made.Value().infoHashHex != original.infoHashHex || made.Value().webSeeds != webSeeds) {
        *error = QStringLiteral("the torrent with web seeds differs: %1").arg(made ? QString() : made.Reason());
        return false;
    }
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(torrent.Value()) == torrent.Value().size() && out.commit();
}

int RequestsTo(const CNginxServer& server, const QString& site)
{
    int count = 0;
    for (const QString& line : server.Requests()) count += line.startsWith(site + QLatin1Char(' ')) ? 1 : 0;
    return count;
}
}  // namespace

class TestEngineWebSeeds : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!g_isolated) QSKIP(qPrintable(QStringLiteral("no network namespace of its own: %1").arg(g_why)));
    }

    void downloadsFromWebSeeds_data()
    {
        QTest::addColumn<QString>("webSeed");
        QTest::addColumn<bool>("withPeer");
        // web seed alone: no peer at all, the whole payload over HTTP
        QTest::newRow("web seed alone") << kHonestSite << false;
        // both limited to the same rate, so that both deliver a share
        QTest::newRow("web seed next to a slow peer") << kSlowSite << true;
        // wrong bytes in every piece: caught by the hashes, fetched from the peer
        QTest::newRow("lying web seed next to an honest peer") << kLyingSite << true;
        // a server that is there but refuses every request
        QTest::newRow("web seed answering 503 next to a peer") << kBusySite << true;
    }

    // The download completes with the exact payload, shows no error line,
    // and takes from each source what it can give.
    void downloadsFromWebSeeds()
    {
        QFETCH(QString, webSeed);
        QFETCH(bool, withPeer);

        CSwarmFixture::Options options;
        options.startSeeder = withPeer;
        // 8 MiB in pieces of 1 MiB (a piece is one request to a web seed).
        options.payloadSize = 8 << 20;
        options.pieceLength = 1 << 20;
        CSwarmFixture swarm(options);
        QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
        const auto summary = InspectTorrent(swarm.TorrentData());
        QVERIFY(summary);
        const int pieceLength = summary.Value().pieceLength;
        if (withPeer) swarm.Seeder()->SetRateLimits(kPeerRate);

        CNginxServer server;
        QVERIFY(server.isValid());
        const QDir root(server.Root());
        for (const QString& site : {kHonestSite, kLyingSite, kBusySite, kSlowSite}) root.mkpath(site);
        const QString copy = root.filePath(kHonestSite + QLatin1Char('/') + swarm.PayloadName());
        QVERIFY(QFile::copy(swarm.SeedPayloadPath(), copy));
        QVERIFY(QFile::copy(swarm.SeedPayloadPath(), root.filePath(kSlowSite + QLatin1Char('/') + swarm.PayloadName())));
        QVERIFY(WriteLyingCopy(swarm.SeedPayloadPath(), root.filePath(kLyingSite + QLatin1Char('/') + swarm.PayloadName()),
                               pieceLength));
        const QList<CNginxServer::Site> sites = {
            {QHostAddress(kHonestSite), root.filePath(kHonestSite), {}},
            {QHostAddress(kLyingSite), root.filePath(kLyingSite), {}},
            {QHostAddress(kBusySite), root.filePath(kBusySite), QStringLiteral("    return 503;")},
            {QHostAddress(kSlowSite), root.filePath(kSlowSite), QStringLiteral("    limit_rate %1;").arg(kPeerRate)},
        };
        QVERIFY2(server.Start(sites), qPrintable(server.Error()));

        const QString url = QStringLiteral("http://%1:%2/%3").arg(webSeed).arg(server.Port()).arg(swarm.PayloadName());
        const QString torrent = QDir(swarm.Sandbox()).filePath(QStringLiteral("web-seeded.torrent"));
        QString error;
        QVERIFY2(WriteTorrentWithWebSeeds(swarm, {url}, torrent, &error), qPrintable(error));

        // The peer alone first, for the price of the lying web seed.
        qint64 peerAloneMs = 0;
        if (webSeed == kLyingSite) {
            peerAloneMs = TimeDownload(swarm, QStringLiteral("127.0.0.4"), swarm.TorrentPath(), QStringLiteral("alone"));
            QVERIFY(peerAloneMs > 0);
        }

        const qint64 uploadedBefore = swarm.Seeder() ? swarm.Seeder()->GetStatus().totalUploaded : 0;
        const qint64 elapsedMs = TimeDownload(swarm, QStringLiteral("127.0.0.3"), torrent, QStringLiteral("download"));
        QVERIFY(elapsedMs > 0);
        const qint64 fromPeer = swarm.Seeder() ? swarm.Seeder()->GetStatus().totalUploaded - uploadedBefore : 0;

        QVERIFY2(RequestsTo(server, webSeed) > 0, qPrintable(server.Requests().join(QLatin1Char('\n'))));
        if (webSeed == kHonestSite || webSeed == kSlowSite) QVERIFY2(m_failedBytes == 0, qPrintable(m_summary));
        if (!withPeer) QCOMPARE(fromPeer, 0);
        if (webSeed == kSlowSite) {
            // Both sources gave a share: neither alone would have been this fast.
            QVERIFY2(fromPeer > 0 && fromPeer < swarm.PayloadSize(), qPrintable(QString::number(fromPeer)));
        }
        if (webSeed == kLyingSite) {
            QVERIFY2(m_failedBytes > 0, qPrintable(m_summary));
            QVERIFY2(m_failedBytes % pieceLength == 0, qPrintable(m_summary));
            QVERIFY2(m_banned.contains(kLyingSite), qPrintable(m_banned.join(QLatin1Char(' '))));
            qInfo("honest peer alone %.2f s, with the lying web seed next to it %.2f s (%.2fx); %lld bytes failed "
                  "the hash check and were fetched again; %d requests reached the liar",
                  peerAloneMs / 1000.0, elapsedMs / 1000.0, double(elapsedMs) / double(peerAloneMs), m_failedBytes,
                  RequestsTo(server, webSeed));
        } else {
            qInfo("%.2f s, %lld bytes from the peer, %d requests to the web seed", elapsedMs / 1000.0, fromPeer,
                  RequestsTo(server, webSeed));
        }
    }

private:
    // Downloads 'torrent' with a new engine on 'address' into a new folder
    // 'name' until it seeds; the time in milliseconds, or 0 (with a failed
    // check) when it does not end well: stopped on an error, not seeding in
    // time, or a file that differs from the seeded one.
    qint64 TimeDownload(CSwarmFixture& swarm, const QString& address, const QString& torrent, const QString& name)
    {
        m_failedBytes = 0;
        m_banned.clear();
        m_summary.clear();
        CTorrentEngine* engine = swarm.AddPeer(address);
        if (!engine) {
            QTest::qVerify(false, "AddPeer", qPrintable(swarm.Error()), __FILE__, __LINE__);
            return 0;
        }
        const QString folder = swarm.NewFolder(name);
        bool stopped = false;
        connect(engine, &CTorrentEngine::statusUpdated, this, [&](const PayloadStatus& status) {
            if (status.stoppedOn) stopped = true;
        });
        engine->SetStatusInterval(100);
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!AddTorrentTo(engine, torrent, folder, nullptr, &error)) {
            QTest::qVerify(false, "AddTorrentTo", qPrintable(error), __FILE__, __LINE__);
            return 0;
        }
        const bool seeding = swarm.WaitFor(
            [&] { return stopped || engine->GetStatus().state == TorrentState::Seeding; }, kDownloadTimeoutMs);
        const qint64 elapsed = timer.elapsed();
        const PayloadStatus status = engine->GetStatus();
        m_failedBytes = status.failedBytes;
        m_banned = status.bannedPeers;
        m_summary = StatusSummary(engine);
        swarm.RemovePeer(engine);
        const bool exact = CSwarmFixture::SameContents(QDir(folder).filePath(swarm.PayloadName()), swarm.SeedPayloadPath());
        if (!seeding || stopped || status.stoppedOn || !exact) {
            QTest::qVerify(false, "download", qPrintable(QStringLiteral("%1 (exact file: %2)").arg(m_summary).arg(exact)),
                           __FILE__, __LINE__);
            return 0;
        }
        return elapsed;
    }

    // 8 MiB at this rate: about 12 s from the peer alone.
    static constexpr int kPeerRate = 640 << 10;
    static constexpr int kDownloadTimeoutMs = 120000;

    qint64 m_failedBytes = 0;
    QStringList m_banned;
    QString m_summary;
};

QUILLFEN_TEST_MAIN_AFTER(QCoreApplication, TestEngineWebSeeds, g_isolated = EnterPrivateNetwork(&g_why))
#include "tst_engine_web_seeds.moc"
