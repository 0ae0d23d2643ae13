#include "PublishCommands.h"

#include "Identity.h"
#include "MetricsServer.h"
#include "SeedMetricsText.h"
#include "StopSignals.h"
#include "SessionConfig.h"
#include "ByteSize.h"
#include "TorrentEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {
bool IsLoopback(const QString& address)
{
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
           address == QLatin1String("localhost");
}

// An IPv6 address in brackets, as a listening entry wants it.
QString Bracketed(const QString& address)
{
    return address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
}

// Listening on loopback alone the seeder talks to nothing beyond this
// machine: no DHT, port mapping or local discovery. Elsewhere it is a full
// member of the swarm, with the session of the production build listening on
// each given address (IPv4 and IPv6 alike: the DHT, announces and peers on
// both families).
SessionConfig SeederConfig(const QStringList& addresses, int port, bool portGiven)
{
    const int firstPort = portGiven ? port : kFirstListenPort;
    const int furtherPorts = portGiven ? 0 : kFurtherListenPorts;
    const bool loopback = std::all_of(addresses.begin(), addresses.end(), IsLoopback);
    SessionConfig config =
        loopback ? MakeLoopbackConfig(addresses.first(), firstPort)
                 : MakeSessionConfig(SessionProfile::Production, Identity::DhtNode(), Identity::DhtRouters(),
                                     Identity::DhtNodeIpv6());
    QStringList interfaces;
    for (const QString& address : addresses) interfaces << QStringLiteral("%1:%2").arg(Bracketed(address)).arg(firstPort);
    config.listenInterfaces = interfaces.join(QLatin1Char(','));
    config.maxRetryPortBind = furtherPorts;
    // Connections leave from the one address given; with several, or a
    // wildcard, the system picks the source address of each family.
    const bool wildcard = addresses.contains(QLatin1String("0.0.0.0")) || addresses.contains(QLatin1String("::"));
    config.outgoingInterfaces = addresses.size() == 1 && !wildcard ? addresses.first() : QString();
    return config;
}

QString StateWord(const PayloadStatus& status)
{
    if (status.stoppedOn) return QStringLiteral("stopped: %1").arg(status.stoppedOn.libraryText);
    switch (status.state) {
    case TorrentState::QueuedForChecking:
    case TorrentState::CheckingFiles: return QStringLiteral("checking");
    case TorrentState::DownloadingMetadata:
    case TorrentState::Downloading: return QStringLiteral("downloading %1%").arg(int(status.progress * 100));
    case TorrentState::Finished: return QStringLiteral("finished");
    case TorrentState::Seeding: return QStringLiteral("seeding");
    case TorrentState::Allocating: return QStringLiteral("allocating");
    case TorrentState::Unknown: break;
    }
    return QStringLiteral("unknown");
}
}  // namespace

int RunSeedCommand(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("torrent"), QStringLiteral("the payload's torrent file"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the folder that holds the payload"));
    parser.addOption({QStringLiteral("bind"),
                      QStringLiteral("address to listen on, repeatable (default: every IPv4 and IPv6 address)"),
                      QStringLiteral("address")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port to listen on (default: first free of 9881-9889)"),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("super-seed"),
                      QStringLiteral("offer each peer one rare piece at a time once the payload is checked")});
    parser.addOption({QStringLiteral("upload-limit"), QStringLiteral("bytes per second sent at most (default: no limit)"),
                      QStringLiteral("bytes")});
    parser.addOption({QStringLiteral("metrics"),
                      QStringLiteral("serve Prometheus metrics at http://ADDRESS:PORT/metrics (that address alone)"),
                      QStringLiteral("address:port")});
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.parse(QStringList{QStringLiteral("seed")} + args) || parser.positionalArguments().size() != 2) {
        err << "usage: quillfen-publish seed TORRENT FOLDER [--bind ADDRESS] [--port N] [--upload-limit BYTES]"
               " [--super-seed] [--metrics ADDRESS:PORT]\n";
        if (!parser.errorText().isEmpty()) err << "seed: " << parser.errorText() << "\n";
        return PublishExit::WrongCall;
    }
    const QString torrent = parser.positionalArguments().at(0);
    const QString folder = QDir(parser.positionalArguments().at(1)).absolutePath();
    QStringList addresses = parser.values(QStringLiteral("bind"));
    if (addresses.isEmpty()) addresses = {QStringLiteral("0.0.0.0"), QStringLiteral("::")};
    QStringList shown;  // "0.0.0.0 and [::]" in the messages
    for (const QString& one : addresses) shown << Bracketed(one);
    const QString address = shown.join(QStringLiteral(" and "));
    const bool portGiven = parser.isSet(QStringLiteral("port"));
    bool portOk = true;
    const int port = portGiven ? parser.value(QStringLiteral("port")).toInt(&portOk) : 0;
    if (!portOk || port < 0 || port > 65535) {
        err << "seed: --port wants a port number\n";
        return PublishExit::WrongCall;
    }
    bool limitOk = true;
    const int uploadLimit =
        parser.isSet(QStringLiteral("upload-limit")) ? parser.value(QStringLiteral("upload-limit")).toInt(&limitOk) : 0;
    if (!limitOk || uploadLimit < 0) {
        err << "seed: --upload-limit wants a number of bytes per second\n";
        return PublishExit::WrongCall;
    }
    std::optional<CMetricsServer::Endpoint> metricsEndpoint;
    if (parser.isSet(QStringLiteral("metrics"))) {
        metricsEndpoint = CMetricsServer::ParseEndpoint(parser.value(QStringLiteral("metrics")));
        if (!metricsEndpoint) {
            err << "seed: --metrics wants ADDRESS:PORT, a literal address of this machine and a port"
                   " (127.0.0.1:9710, [::1]:9710)\n";
            return PublishExit::WrongCall;
        }
    }

    // Ctrl-C and a service manager's stop end the seeding the same way.
    // A stop that comes while the session starts (in its own event loop)
    // is kept, so that the seeding loop never begins.
    bool stopAsked = false;
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::stopRequested, [&stopAsked] {
        stopAsked = true;
        QCoreApplication::quit();
    });

    auto engine = std::make_unique<CTorrentEngine>(SeederConfig(addresses, port, portGiven));
    if (!engine->StartAndWait()) {
        if (stopAsked) return PublishExit::Done;
        err << "seed: cannot listen on " << address << (portGiven ? QStringLiteral(":%1").arg(port) : QString())
            << "\n";
        return PublishExit::Failed;
    }
    // The seeder downloads nothing, so one limit for both directions is its upload limit.
    if (uploadLimit > 0) engine->SetRateLimits(uploadLimit);
    std::unique_ptr<CMetricsServer> metrics;
    if (metricsEndpoint) {
        engine->CountSeedMetrics();  // before the torrent, so its first announce counts
        metrics = std::make_unique<CMetricsServer>([&engine] { return SeedMetricsText(engine->GetSeedMetrics()); });
        if (!metrics->Listen(*metricsEndpoint)) {
            err << "seed: cannot serve metrics on " << parser.value(QStringLiteral("metrics")) << "\n";
            return PublishExit::Failed;
        }
    }
    const CTorrentEngine::AddOutcome added = engine->AddPayloadTorrent(torrent, folder);
    if (!added) {
        err << "seed: cannot add " << torrent << ": " << added.Reason().libraryText << "\n";
        return PublishExit::Failed;
    }
    const QString name = added.Value();
    out << "seeding " << name << " from " << folder << " on " << address << ":" << engine->ListenPort()
        << " (Ctrl-C stops)" << Qt::endl;
    if (metricsEndpoint) out << "metrics on http://" << parser.value(QStringLiteral("metrics")) << "/metrics" << Qt::endl;

    // Super-seeding starts once the check has found the payload complete.
    bool superSeedWanted = parser.isSet(QStringLiteral("super-seed"));
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const PayloadStatus status = engine->GetStatus();
        if (superSeedWanted && status.state == TorrentState::Seeding) {
            engine->SetSuperSeeding(true);
            superSeedWanted = false;
            out << (engine->IsSuperSeeding() ? "super-seeding" : "super-seeding refused by the library") << Qt::endl;
        }
        out << "peers " << status.numPeers << "   upload " << FormatByteSize(status.uploadRate) << "/s   uploaded "
            << FormatByteSize(double(status.totalUploaded)) << " (" << status.totalUploaded << " bytes)   "
            << StateWord(status) << Qt::endl;
    });
    report.start(1000);

    if (!stopAsked) QCoreApplication::exec();
    out << "stopping" << Qt::endl;
    metrics.reset();
    engine.reset();
    return PublishExit::Done;
}
