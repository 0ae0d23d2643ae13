/*
 * Builds a small BitTorrent swarm on loopback addresses: a sample payload, an opentracker process,
 * a first seeder if wanted, and further peers and seeders that a test adds. Start goes through
 * these stages in order, because the torrent is made from the payload and names the tracker's
 * port, and the seeder needs both the torrent and a running tracker. The fixture owns all engines
 * and hands out plain pointers to the added ones. Tests then poll with WaitFor, which keeps the
 * event loop running, and find the reason for a failed step in m_error.
 */
#include "SwarmFixture.h"

#include "Identity.h"
#include "ProcessStop.h"
#include "SamplePayload.h"
#include "SeedEngine.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>

namespace {
const QHostAddress kTrackerAddress(QStringLiteral("127.0.0.1"));

// A port that is free for TCP and UDP on the tracker's address right now.
int FreeTrackerPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(kTrackerAddress, 0)) continue;
        QUdpSocket udp;
        // The TCP listener is still open while UDP is tried, so the number returned was free for
        // both at the same moment. Both sockets close on return, which frees the port for the
        // tracker.
        if (udp.bind(kTrackerAddress, tcp.serverPort())) return tcp.serverPort();
    }
    return 0;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves no partial file at 'path'.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// The tracker expects the raw hash bytes in the URL, not their hex digits. The hex text "41ff"
// becomes the bytes 0x41 and 0xff, and then "A%FF".
QByteArray PercentEncodedHash(const QString& hex)
{
    return QByteArray::fromHex(hex.toLatin1()).toPercentEncoding();
}
}  // namespace

CSwarmFixture::CSwarmFixture() : CSwarmFixture(Options()) {}

CSwarmFixture::CSwarmFixture(const Options& options) : m_options(options)
{
    // The name is settled once here; the seeder's file and the later comparison with a peer's copy
    // both use it.
    m_payloadName = options.payloadName.isEmpty() ? Identity::InstallerName() : options.payloadName;
    m_tracker.setProcessChannelMode(QProcess::MergedChannels);
}

CSwarmFixture::~CSwarmFixture()
{
    // The sessions announce their end to the tracker, which is still up.
    m_peers.clear();
    m_seeders.clear();
    m_seeder.reset();
    StopTracker();
}

QString CSwarmFixture::Sandbox() const { return m_dir.path(); }

// A folder that already exists is kept with its contents, so the same name may be asked for twice.
QString CSwarmFixture::NewFolder(const QString& name) const
{
    const QString path = QDir(m_dir.path()).filePath(name);
    QDir().mkpath(path);
    return path;
}

QString CSwarmFixture::SeedFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("seed")); }

QString CSwarmFixture::SeedPayloadPath() const { return QDir(SeedFolder()).filePath(m_payloadName); }

QString CSwarmFixture::TorrentPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("payload.torrent")); }

bool CSwarmFixture::Start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    // Stops at the first stage that fails, with that stage's message in m_error. Without
    // startSeeder the swarm has a tracker and a torrent but no source of data yet.
    return MakePayload() && StartTracker() && (!m_options.startSeeder || StartSeeder());
}

bool CSwarmFixture::MakePayload()
{
    QDir().mkpath(SeedFolder());
    if (const auto written = WriteSamplePayload(SeedPayloadPath(), m_options.payloadSize); !written) {
        m_error = QStringLiteral("cannot write the sample payload: %1").arg(written.Reason());
        return false;
    }
    return true;
}

bool CSwarmFixture::StartTracker()
{
    m_opentracker = QStandardPaths::findExecutable(QStringLiteral("opentracker"));
    if (m_opentracker.isEmpty()) {
        m_error = QStringLiteral("opentracker is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // opentracker changes its root to this folder (when it can) and reads
    // the whitelist from there, so the whitelist is named relative to it.
    const QString trackerFolder = NewFolder(QStringLiteral("tracker"));
    // Others may list and enter the folder, so a tracker that runs as a different user can still
    // read the whitelist.
    QFile::setPermissions(trackerFolder, QFile::permissions(trackerFolder) | QFile::ReadOther | QFile::ExeOther);
    // A port fixed by the options gets a single attempt, since there is no other port to move to.
    const int attempts = m_options.trackerPort ? 1 : 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int port = m_options.trackerPort ? m_options.trackerPort : FreeTrackerPort();
        if (port == 0) continue;
        // The announce addresses contain the port, so the torrent is made anew for each port
        // tried.
        TorrentMakeOptions make;
        make.trackers = {QStringLiteral("http://127.0.0.1:%1/announce").arg(port),
                         QStringLiteral("udp://127.0.0.1:%1/announce").arg(port)};
        make.createdBy = QStringLiteral("quillfen tests");
        make.pieceLength = m_options.pieceLength;
        make.executable = true;
        const auto made = MakeTorrent(SeedPayloadPath(), make);
        // A failed make leaves an empty array here, and the check of the summary below catches
        // that too; the message then carries both reasons.
        m_torrent = made.ValueOr(QByteArray());
        const auto summary = InspectTorrent(m_torrent);
        if (!summary) {
            m_error = QStringLiteral("cannot make the torrent: %1 %2").arg(made ? QString() : made.Reason(),
                                                                          summary.Reason());
            return false;
        }
        m_infoHash = summary.Value().infoHashHex;
        // opentracker reads the whitelist when it starts, so the file has to be in place before
        // LaunchTracker. It holds the torrent's info hash in hex, one line.
        if (!WriteFile(TorrentPath(), m_torrent) ||
            !WriteFile(QDir(trackerFolder).filePath(QStringLiteral("whitelist")), m_infoHash.toLatin1() + '\n')) {
            m_error = QStringLiteral("cannot write into %1").arg(Sandbox());
            return false;
        }
        if (LaunchTracker(port)) return true;
    }
    return false;
}

bool CSwarmFixture::LaunchTracker(int port)
{
    const QString trackerFolder = QDir(m_dir.path()).filePath(QStringLiteral("tracker"));
    // -p sets the TCP port and -P the UDP port. Both get the same number because the torrent's
    // http and udp addresses share it.
    m_tracker.start(m_opentracker, {QStringLiteral("-i"), kTrackerAddress.toString(), QStringLiteral("-p"),
                                    QString::number(port), QStringLiteral("-P"), QString::number(port),
                                    QStringLiteral("-d"), trackerFolder, QStringLiteral("-w"),
                                    QStringLiteral("whitelist")});
    if (!m_tracker.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start opentracker: %1").arg(m_tracker.errorString());
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // Ends early when the process has exited, so a port that is already taken does not cost the
    // full 30 s.
    while (!deadline.hasExpired() && m_tracker.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(kTrackerAddress, quint16(port));
        if (probe.waitForConnected(200)) {
            // Set only after a connection succeeded. Until then TrackerSeeds answers -1 and
            // RestartTracker refuses.
            m_trackerPort = port;
            return true;
        }
        // A refused connection returns at once, so this wait paces the attempts. It also lets
        // QProcess notice that the tracker has ended, as no event loop runs here.
        m_tracker.waitForFinished(100);
    }
    m_error = QStringLiteral("opentracker did not accept connections on port %1 within 30 s (or ended): %2")
                  .arg(port)
                  .arg(QString::fromLocal8Bit(m_tracker.readAll()));
    // The next attempt uses the same QProcess, which must not be running then.
    StopTracker();
    return false;
}

// Reuses the old port because the torrent already handed to the engines names it; the whitelist is
// still in the tracker's folder. opentracker keeps its peers in memory, so the seed count starts
// again until the sessions announce themselves.
bool CSwarmFixture::RestartTracker()
{
    if (m_trackerPort == 0 || m_opentracker.isEmpty()) {
        m_error = QStringLiteral("the tracker never ran");
        return false;
    }
    StopTracker();
    return LaunchTracker(m_trackerPort);
}

bool CSwarmFixture::StartSeeder()
{
    m_seeder = std::make_unique<CSeedEngine>(PeerConfig(m_options.seederAddress));
    if (!m_seeder->StartAndWait()) {
        m_error = QStringLiteral("the seeder cannot listen on %1").arg(m_options.seederAddress);
        return false;
    }
    QString error;
    // The seeder is pointed at the folder where MakePayload has already written the complete file,
    // so it has nothing to download.
    if (!AddTorrentTo(m_seeder.get(), TorrentPath(), SeedFolder(), nullptr, &error)) {
        m_error = QStringLiteral("the seeder cannot add the torrent: %1").arg(error);
        return false;
    }
    // Seeding alone is not enough: until the tracker has counted the seeder, a new peer that asks
    // it would learn of no source. The state is tested first, so the slower scrape runs only once
    // the engine is seeding. An unanswered scrape counts as -1 and keeps the wait going.
    const bool seeding = WaitFor(
        [&] { return m_seeder->GetStatus().state == TorrentState::Seeding && TrackerSeeds() >= 1; }, 30000);
    if (!seeding) {
        m_error = QStringLiteral("the seeder did not reach seeding known to the tracker (state %1, tracker seeds %2)")
                      .arg(int(m_seeder->GetStatus().state))
                      .arg(TrackerSeeds());
        return false;
    }
    return true;
}

void CSwarmFixture::StopTracker() { StopProcess(m_tracker, 3000); }

SessionConfig CSwarmFixture::PeerConfig(const QString& address) { return MakeLoopbackConfig(address); }

CTorrentEngine* CSwarmFixture::AddPeer(const QString& address) { return AddPeer(PeerConfig(address)); }

// The fixture keeps ownership, and the pointer is valid until RemovePeer or the fixture's end.
// Adding more peers does not invalidate it, because the vector moves only the owning pointers and
// not the engines. If the engine cannot listen, it is destroyed here and the caller gets null.
CTorrentEngine* CSwarmFixture::AddPeer(const SessionConfig& config)
{
    auto peer = std::make_unique<CTorrentEngine>(config);
    if (!peer->StartAndWait()) {
        m_error = QStringLiteral("a peer cannot listen on %1").arg(config.listenInterfaces);
        return nullptr;
    }
    m_peers.push_back(std::move(peer));
    return m_peers.back().get();
}

// Seeders added here are kept apart from the one Start makes, so RemoveSeeder cannot remove that
// first one. Ownership is the same as for AddPeer.
CSeedEngine* CSwarmFixture::AddSeeder(const SessionConfig& config, const SeedingConfig& seeding)
{
    auto seeder = std::make_unique<CSeedEngine>(config, seeding);
    if (!seeder->StartAndWait()) {
        m_error = QStringLiteral("a seeder cannot listen on %1").arg(config.listenInterfaces);
        return nullptr;
    }
    m_seeders.push_back(std::move(seeder));
    return m_seeders.back().get();
}

// Erasing the entry destroys the engine, so the caller's pointer must not be used afterwards. A
// pointer that is not in the list changes nothing.
void CSwarmFixture::RemoveSeeder(CSeedEngine* seeder)
{
    m_seeders.erase(std::remove_if(m_seeders.begin(), m_seeders.end(),
                                   [&](const auto& owned) { return owned.get() == seeder; }),
                    m_seeders.end());
}

void CSwarmFixture::RemovePeer(CTorrentEngine* peer)
{
    m_peers.erase(std::remove_if(m_peers.begin(), m_peers.end(), [&](const auto& owned) { return owned.get() == peer; }),
                  m_peers.end());
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last pause. With 120 ms and a quick condition, the tests fall at about
// 0, 50, 100 and 150 ms. A slow condition can stretch the wait beyond the timeout, because it is
// not interrupted.
bool CSwarmFixture::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        // qWait processes events while it waits, so signals and timers of this thread go on
        // working; a plain sleep would hold them up.
        QTest::qWait(50);
    }
}

// Asks the tracker by a scrape request how many complete copies it knows. Returns -1 when it
// cannot be reached or its answer has no count, which differs from a true 0. It blocks the calling
// thread for up to about 5 s: 2 s to connect and 3 s for the answer.
int CSwarmFixture::TrackerSeeds() const
{
    if (m_trackerPort == 0) return -1;
    QTcpSocket socket;
    socket.connectToHost(kTrackerAddress, quint16(m_trackerPort));
    if (!socket.waitForConnected(2000)) return -1;
    // Under HTTP/1.0 the server closes the connection after its answer, and the loop below takes
    // that as the end of the reply.
    socket.write("GET /scrape?info_hash=" + PercentEncodedHash(m_infoHash) +
                 " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired() && socket.state() != QAbstractSocket::UnconnectedState) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    reply += socket.readAll();
    // The reply is bencoded: "8:complete" is a key of eight characters and i...e encloses an
    // integer, so "8:completei2e" gives 2. The length in front keeps the key "10:incomplete" from
    // matching. The HTTP headers do no harm, since the whole text is searched.
    static const QRegularExpression complete(QStringLiteral("8:completei(\\d+)e"));
    const QRegularExpressionMatch match = complete.match(QString::fromLatin1(reply));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Compares in blocks of 1 MiB, so large payloads are not loaded whole; a file of 2.5 MiB takes
// three rounds. Equal sizes are required first, which makes both files end together. A file that
// cannot be opened counts as different, and two empty files as the same.
bool CSwarmFixture::SameContents(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) return false;
    while (!a.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20)) return false;
    }
    return true;
}

// Waits for the peer to report seeding and then compares the bytes on disk with the seeder's file,
// so the engine's own state is not the only evidence. 'folder' must be the one the torrent was
// added with.
bool CSwarmFixture::SeedsTheSameFile(CTorrentEngine* peer, const QString& folder)
{
    if (!WaitFor([peer] { return peer->GetStatus().state == TorrentState::Seeding; })) {
        m_error = StatusSummary(peer);
        return false;
    }
    if (!SameContents(QDir(folder).filePath(m_payloadName), SeedPayloadPath())) {
        m_error = QStringLiteral("the copy in %1 differs from the seeder's").arg(folder);
        return false;
    }
    return true;
}

namespace {
// Serves both engine types, which need only an AddOutcome type and AddPayloadTorrent in common.
// 'name' and 'error' may be null; 'name' is written only on success and 'error' only on failure.
template <class Engine>
bool AddTorrentToEngine(Engine* engine, const QString& torrentFile, const QString& folder, QString* name,
                        QString* error)
{
    const typename Engine::AddOutcome added = engine->AddPayloadTorrent(torrentFile, folder);
    if (!added) {
        const EngineError& why = added.Reason();
        // The two texts go in with one arg() call, so a percent sign in the library's text cannot
        // be mistaken for the place of the path.
        if (error) *error = QStringLiteral("kind %1: %2 (%3)").arg(int(why.kind)).arg(why.libraryText, why.path);
        return false;
    }
    if (name) *name = added.Value();
    return true;
}
}  // namespace

bool AddTorrentTo(CTorrentEngine* engine, const QString& torrentFile, const QString& folder, QString* name,
                  QString* error)
{
    return AddTorrentToEngine(engine, torrentFile, folder, name, error);
}

bool AddTorrentTo(CSeedEngine* engine, const QString& torrentFile, const QString& folder, QString* name,
                  QString* error)
{
    return AddTorrentToEngine(engine, torrentFile, folder, name, error);
}

bool DownloadedAtLeast(const CTorrentEngine* engine, float fraction)
{
    const PayloadStatus status = engine->GetStatus();
    return status.state == TorrentState::Downloading && status.progress >= fraction;
}

namespace {
// The state appears as its number in the TorrentState enumeration. The reason for a stop is added
// only when there is one.
QString StatusSummaryOf(const PayloadStatus& status)
{
    QString text = QStringLiteral("state %1, %2 of %3 bytes, %4 peers, %5 bytes failed")
                       .arg(int(status.state))
                       .arg(status.totalDone)
                       .arg(status.totalSize)
                       .arg(status.numPeers)
                       .arg(status.failedBytes);
    if (status.stoppedOn) {
        text += QStringLiteral(", stopped (kind %1): %2").arg(int(status.stoppedOn.kind)).arg(status.stoppedOn.libraryText);
    }
    return text;
}
}  // namespace

// Takes a fresh status at each call, so a message made after a timeout shows where the engine
// stood at that point.
QString StatusSummary(const CTorrentEngine* engine) { return StatusSummaryOf(engine->GetStatus()); }

QString StatusSummary(const CSeedEngine* engine) { return StatusSummaryOf(engine->GetStatus()); }
