/*
 * Runs one torrent through the engine inside a Qt event loop and prints timings, memory figures
 * and traffic totals as key=value lines. The options become a session configuration, the engine
 * starts and takes the torrent, and three timers then drive everything: one turns a signal into an
 * exit, one polls for completion, failure or timeout, and one prints traffic each second. The
 * callbacks share the engine and the exit status as locals of one function, so the loop must end
 * before the closing totals are read. A QCoreApplication must exist beforehand.
 */
#include "EngineRun.h"

#include "FileDigest.h"
#include "ProgramSession.h"
#include "SessionConfig.h"
#include "TorrentEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <ctime>

namespace {
// The one thing the signal handler shares with the loop. A volatile sig_atomic_t is what a handler
// may portably write.
volatile std::sig_atomic_t g_stopRequested = 0;

// Only sets the flag, because Qt calls are not allowed in a signal handler; the stopCheck timer
// does the actual exit.
extern "C" void RequestStop(int) { g_stopRequested = 1; }

// Wall-clock time with nanoseconds, comparable with `date +%s.%N` in scripts.
QString EpochNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanoseconds are padded to nine digits: 5 ns after second 100 must read 100.000000005,
    // where unpadded it would read 100.5.
    return QStringLiteral("%1.%2").arg(qint64(now.tv_sec)).arg(qint64(now.tv_nsec), 9, 10, QLatin1Char('0'));
}

// Builds the configuration in layers, each overriding the one before: profile, transport, bind
// address, library settings. The profile has to come first because it replaces the whole
// configuration and would wipe out the later choices.
SessionConfig ConfigFor(const EngineRunOptions& options)
{
    const EngineRunOptions::Profile profile = options.profile;
    const EngineRunOptions::Transport transport = options.transport;
    SessionConfig config = ProgramSessionConfig();
    if (profile == EngineRunOptions::Profile::Production)
        config = MakeSessionConfig(SessionProfile::Production, config.dhtNode, config.dhtRouters);
    switch (transport) {
    // Keeps the transport of whichever profile was chosen above, so with Profile::Production this
    // is the production one.
    case EngineRunOptions::Transport::Program: break;
    case EngineRunOptions::Transport::TcpOnly: config.enableUtp = false; break;
    case EngineRunOptions::Transport::ProductionTransport: {
        // Made only to copy its three transport fields, so the DHT arguments can stay empty.
        const SessionConfig production = MakeSessionConfig(SessionProfile::Production, {}, {});
        config.enableUtp = production.enableUtp;
        config.outgoingUtp = production.outgoingUtp;
        config.preferTcp = production.preferTcp;
        break;
    }
    case EngineRunOptions::Transport::UtpFirst:
        config.enableUtp = true;
        config.outgoingUtp = SessionConfig::OutgoingUtp::Always;
        config.preferTcp = true;
        break;
    case EngineRunOptions::Transport::UtpIncoming:
        config.enableUtp = true;
        config.outgoingUtp = SessionConfig::OutgoingUtp::Never;
        config.preferTcp = true;
        break;
    case EngineRunOptions::Transport::UtpProportional:
        config.enableUtp = true;
        config.outgoingUtp = SessionConfig::OutgoingUtp::Always;
        config.preferTcp = false;
        break;
    }
    if (!options.bindAddress.isEmpty()) {
        config.listenInterfaces = QStringLiteral("%1:0").arg(options.bindAddress);
        config.maxRetryPortBind = 0;
        config.outgoingInterfaces = options.bindAddress;
    }
    config.librarySettings = options.librarySettings;
    return config;
}

// What OwnMemoryKib prints where the system gives no figure.
constexpr qint64 kNoFigureKib = -1;

// A "Vm...:" line of /proc/self/status in KiB, or kNoFigureKib where there is none.
qint64 OwnMemoryKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return kNoFigureKib;
    // The colon makes the whole field name match, not just the beginning of a longer one.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" is cut to "1234 kB" and then to its first word, giving
        // 1234.
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return kNoFigureKib;
}

// Unknown counts as still checking, so a state not yet known does not trigger the memory figure
// too early.
bool Checking(const PayloadStatus& status)
{
    return status.state == TorrentState::QueuedForChecking || status.state == TorrentState::CheckingFiles ||
           status.state == TorrentState::Unknown;
}

bool Complete(const PayloadStatus& status)
{
    return status.state == TorrentState::Seeding || status.state == TorrentState::Finished;
}
}  // namespace

int RunEngine(const EngineRunOptions& options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Declared before the timers, so it is destroyed after them; their callbacks hold references
    // to it.
    CTorrentEngine engine(ConfigFor(options));
    engine.Start();  // as the program: a session that cannot listen still connects out
    const QString folder = QDir(options.folder).absolutePath();
    const CTorrentEngine::AddOutcome added = engine.AddPayloadTorrent(options.torrent, folder);
    if (!added) {
        err << "cannot add the torrent: " << added.Reason().libraryText << "\n";
        return EngineRunExit::Failed;
    }
    const QString name = added.Value();

    // Stays Failed unless completion is reached, so a timeout, an engine error, a failed digest or
    // a signal before completion needs no assignment of its own.
    int status = EngineRunExit::Failed;
    bool checked = false;
    // The steady clock keeps the limit right when the wall clock is set during a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [&] {
        if (g_stopRequested) QCoreApplication::exit();
    });
    stopCheck.start(50);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const PayloadStatus payload = engine.GetStatus();
        // Looked at before completion, so a payload stopped by an error ends the run as failed.
        if (payload.stoppedOn) {
            err << "stopped: " << payload.stoppedOn.libraryText << "\n";
            QCoreApplication::exit();
            return;
        }
        if (!checked && !Checking(payload)) {
            // The resident size once the start-up check is over: the base the
            // peak of the whole run is compared with.
            checked = true;
            out << "rss_after_check_kib=" << OwnMemoryKib("VmRSS") << Qt::endl;
        }
        // Tested before the deadline: a poll that comes late but finds the payload complete still
        // succeeds.
        if (Complete(payload)) {
            out << "complete_epoch=" << EpochNow() << Qt::endl;
            // Completion is reported once, and the deadline no longer applies to hashing or
            // seeding. The digest is computed inside this callback, so the other timers wait until
            // it is done.
            poll.stop();
            if (options.withMd5) {
                const auto digest = Md5OfFile(QDir(folder).filePath(name));
                if (!digest) {
                    err << "md5 failed: " << digest.Reason().text << "\n";
                    QCoreApplication::exit();
                    return;
                }
                out << "md5=" << digest.Value() << Qt::endl;
                out << "verified_epoch=" << EpochNow() << Qt::endl;
            }
            // Set only after the digest has succeeded. A signal during the seeding that follows
            // therefore still returns Complete.
            status = EngineRunExit::Complete;
            if (options.staySeconds > 0) {
                QTimer::singleShot(std::chrono::seconds(options.staySeconds), [] { QCoreApplication::exit(); });
            } else {
                QCoreApplication::exit();
            }
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Cuts to one decimal instead of rounding: 0.9999 becomes 999 and prints 99.9, so an
            // unfinished payload is not shown as 100%.
            err << "timeout at " << int(payload.progress * 1000) / 10.0 << "% with " << payload.numPeers
                << " peers\n";
            QCoreApplication::exit();
        }
    });
    poll.start(options.pollMs);
    QTimer links;
    // Once a second, where the time goes: what this side holds and has sent
    // so far, how many peers it has, and what went over TCP and over uTP
    // (received and sent), for a look at a crowd second by second.
    QObject::connect(&links, &QTimer::timeout, [&] {
        const PeerLinkTally tally = engine.GetPeerLinks();
        const PayloadStatus payload = engine.GetStatus();
        const qint64 tcpReceived = tally.tcpOutgoing.received + tally.tcpIncoming.received;
        const qint64 utpReceived = tally.utpOutgoing.received + tally.utpIncoming.received;
        const qint64 tcpSent = tally.tcpOutgoing.sent + tally.tcpIncoming.sent;
        const qint64 utpSent = tally.utpOutgoing.sent + tally.utpIncoming.sent;
        out << "second=" << EpochNow() << ' ' << payload.totalDone << ' ' << payload.totalUploaded << ' '
            << payload.numPeers << ' ' << tcpReceived << ' ' << utpReceived << ' ' << tcpSent << ' ' << utpSent
            << Qt::endl;
    });
    links.start(1000);
    QCoreApplication::exec();
    // Read after the loop ends, so the total includes what was uploaded while seeding on.
    out << "uploaded_bytes=" << engine.GetStatus().totalUploaded << Qt::endl;
    // VmHWM is the kernel's high-water mark of resident memory for the whole process, so it also
    // covers start-up and the check.
    out << "peak_rss_kib=" << OwnMemoryKib("VmHWM") << Qt::endl;
    const PeerLinkTally tally = engine.GetPeerLinks();
    const auto print = [&](const char* kind, const PeerLinkTally::Kind& k) {
        out << "links_" << kind << '=' << k.links << ' ' << k.received << ' ' << k.sent << Qt::endl;
    };
    print("tcp_out", tally.tcpOutgoing);
    print("tcp_in", tally.tcpIncoming);
    print("utp_out", tally.utpOutgoing);
    print("utp_in", tally.utpIncoming);
    print("holepunched", tally.holepunched);
    return status;
}
