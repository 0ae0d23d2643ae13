#pragma once

#include "SeedingConfig.h"
#include "SessionConfig.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class CSeedEngine;
class CTorrentEngine;

// A real BitTorrent swarm on loopback for tests: a sample payload with its
// torrent, opentracker serving that torrent alone, and a seeding engine.
//
//     CSwarmFixture swarm;                    // 4 MiB sample payload, 64 KiB pieces
//     QVERIFY2(swarm.Start(), qPrintable(swarm.Error()));
//     CTorrentEngine* peer = swarm.AddPeer(QStringLiteral("127.0.0.3"));
//     AddTorrentTo(peer, swarm.TorrentPath(), swarm.NewFolder("download"), &name, &error);
//     QVERIFY(swarm.WaitFor([&] { return peer->GetStatus().state == TorrentState::Seeding; }));
//
// What Start() builds, all inside a temporary folder (Sandbox()) that goes
// with the fixture:
// - the deterministic sample payload of the publisher's tool, Options::payloadSize
//   bytes, named Options::payloadName, in SeedFolder();
// - its torrent (TorrentPath()), whose only trackers are
//   http://127.0.0.1:PORT/announce and udp://127.0.0.1:PORT/announce, PORT a
//   free port chosen at run time (or Options::trackerPort);
// - opentracker on 127.0.0.1:PORT (TCP and UDP), whitelisted with the
//   torrent's info-hash;
// - unless Options::startSeeder is false, a seeder: a seed server's engine
//   with the loopback settings on Options::seederAddress (127.0.0.2), seeding
//   SeedFolder(), and known to the tracker as a seed before Start() returns.
//
// Rules the fixture keeps, and that tests using it must keep too: traffic only
// on 127.0.0.0/8; each peer on its own loopback address (127.0.0.3, .4, ...),
// with MakeLoopbackConfig (no UPnP, NAT-PMP, LSD or DHT); no fixed port unless
// the test runs in a network namespace of its own (PrivateNamespaces.h), since
// tests run in parallel in one namespace.
//
// The engines' reports arrive through Qt's event loop, which runs only
// inside WaitFor() (or another wait that processes events).
class CSwarmFixture {
public:
    struct Options {
        qint64 payloadSize = 4 << 20;
        int pieceLength = 64 << 10;
        QString payloadName;  // empty: the build's installer name
        QString seederAddress = QStringLiteral("127.0.0.2");
        bool startSeeder = true;
        int trackerPort = 0;  // 0: a free port
    };

    CSwarmFixture();
    explicit CSwarmFixture(const Options& options);
    ~CSwarmFixture();
    CSwarmFixture(const CSwarmFixture&) = delete;
    CSwarmFixture& operator=(const CSwarmFixture&) = delete;

    // Builds the swarm; false with Error() set when any part cannot be made.
    bool Start();
    QString Error() const { return m_error; }

    QString Sandbox() const;
    // A new folder 'name' inside the sandbox (made now), as an absolute path.
    QString NewFolder(const QString& name) const;

    QString PayloadName() const { return m_payloadName; }
    QString SeedFolder() const;
    QString SeedPayloadPath() const;
    QString TorrentPath() const;
    QByteArray TorrentData() const { return m_torrent; }
    QString InfoHashHex() const { return m_infoHash; }
    int TrackerPort() const { return m_trackerPort; }
    qint64 PayloadSize() const { return m_options.payloadSize; }
    CSeedEngine* Seeder() const { return m_seeder.get(); }

    // The settings of a peer on 'address': the loopback settings.
    static SessionConfig PeerConfig(const QString& address);
    // A started engine with 'config' (or PeerConfig(address)), owned and polled
    // by the fixture until RemovePeer() or the fixture's end. Null when it
    // could not listen (Error() says why).
    CTorrentEngine* AddPeer(const QString& address);
    CTorrentEngine* AddPeer(const SessionConfig& config);
    // Ends a peer's session now (for a restart, say).
    void RemovePeer(CTorrentEngine* peer);
    // A started seed server's engine with 'config' and 'seeding', owned by
    // the fixture until its end. Null when it could not listen (Error() says why).
    CSeedEngine* AddSeeder(const SessionConfig& config, const SeedingConfig& seeding = {});
    // Ends a seeder's session now.
    void RemoveSeeder(CSeedEngine* seeder);

    // Processes Qt events (the engines' reports among them) and asks 'done'
    // about every 50 ms until it returns true (true) or 'timeoutMs' has
    // passed (false).
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000);

    // Seeds the tracker knows for the torrent (from a scrape); -1 when it does not answer.
    int TrackerSeeds() const;
    // Ends the tracker (it forgets every peer), and starts it again on the
    // same port with the same whitelist.
    void StopTracker();
    bool RestartTracker();
    // Whether two files exist and hold the same bytes.
    static bool SameContents(const QString& first, const QString& second);
    // Waits until 'peer' seeds and checks that its copy in 'folder' holds
    // the seeder's bytes; false with Error() saying what was seen otherwise.
    bool SeedsTheSameFile(CTorrentEngine* peer, const QString& folder);

private:
    bool MakePayload();
    bool StartTracker();
    bool StartSeeder();
    bool LaunchTracker(int port);

    Options m_options;
    QTemporaryDir m_dir;
    QString m_error;
    QString m_payloadName;
    QByteArray m_torrent;
    QString m_infoHash;
    QString m_opentracker;
    int m_trackerPort = 0;
    QProcess m_tracker;
    std::unique_ptr<CSeedEngine> m_seeder;
    std::vector<std::unique_ptr<CTorrentEngine>> m_peers;
    std::vector<std::unique_ptr<CSeedEngine>> m_seeders;
};

// Adds the torrent at 'torrentFile' to 'engine', saving into 'folder'; on
// failure 'error' says why (in the library's words).
bool AddTorrentTo(CTorrentEngine* engine, const QString& torrentFile, const QString& folder, QString* name,
                  QString* error);
bool AddTorrentTo(CSeedEngine* engine, const QString& torrentFile, const QString& folder, QString* name,
                  QString* error);

// A one-line account of an engine's download for a failing test's message.
QString StatusSummary(const CTorrentEngine* engine);
QString StatusSummary(const CSeedEngine* engine);
// Whether the engine is downloading and has 'fraction' of the payload (while
// the payload is checked at start, progress is the check's).
bool DownloadedAtLeast(const CTorrentEngine* engine, float fraction);
