#include "PublishCommands.h"

#include "MetricsServer.h"
#include "SeedMetricsText.h"
#include "SeedEngine.h"
#include "SeedOptions.h"
#include "SeedStatusLog.h"
#include "SeederConfig.h"
#include "StopSignals.h"
#include "TorrentFileProblem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {
// "0.0.0.0:9881 and [::]:9881": each address listened on, with 'port' when
// known (0: none).
QString ListenAddress(const SeedOptions& options, int port)
{
    QStringList shown;
    for (const QString& address : options.addresses) {
        const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
        shown << (port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host);
    }
    return shown.join(QStringLiteral(" and "));
}

// What the operator reads when the folder lacks part of the payload.
QString RefusalText(const SeedOptions& options, const QString& name, int present, int total)
{
    return QStringLiteral("seed: refusing to seed: %1 holds %2 of %3 pieces of %4; put the whole payload there "
                          "(cp %4 %1/), or give --fill-from-swarm to fetch the rest from the swarm first\n")
        .arg(options.folder)
        .arg(present)
        .arg(total)
        .arg(name);
}
}  // namespace

int RunSeedCommand(const QStringList& args)
{
    const auto parsed = ParseSeedOptions(args);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const SeedOptions& options = std::get<SeedOptions>(parsed);
    QTextStream err(stderr);
    QTextStream out(stdout);

    // Ctrl-C and a service manager's stop end the seeding the same way.
    // A stop that comes while the session starts (in its own event loop)
    // is kept, so that the seeding loop never begins.
    bool stopAsked = false;
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::stopRequested, [&stopAsked] {
        stopAsked = true;
        QCoreApplication::exit(PublishExit::Done);
    });

    const SessionConfig config = SeederConfig(options.addresses, options.port, options.portGiven);
    auto engine = std::make_unique<CSeedEngine>(config, SeederSeeding(options.offers));
    if (!engine->StartAndWait()) {
        if (stopAsked) return PublishExit::Done;
        err << "seed: cannot listen on " << ListenAddress(options, options.portGiven ? options.port : 0)
            << ": check that the address is one of this machine's (ip address) and that no other program holds the "
               "port (ss -ltnp)\n";
        return PublishExit::ConfigurationError;
    }
    // One limit for both directions: a seeder downloads only to fill its folder.
    if (options.uploadLimit > 0) engine->SetRateLimits(options.uploadLimit);
    // Counted before the torrent is added, so that its first announce counts.
    engine->CountSeedMetrics();
    std::unique_ptr<CMetricsServer> metrics;
    if (options.metrics) {
        metrics = std::make_unique<CMetricsServer>([&engine] { return SeedMetricsText(engine->GetSeedMetrics()); });
        if (!metrics->Listen(*options.metrics)) {
            err << "seed: cannot serve metrics on " << options.metricsText
                << ": check that the address is one of this machine's (ip address) and that no other program holds "
                   "the port (ss -ltnp)\n";
            return PublishExit::ConfigurationError;
        }
    }

    // Until the check at start has found the whole payload, the torrent stays
    // out of the swarm: a seeder without its payload neither fetches nor
    // announces, it refuses to start.
    engine->SetJoinOnlyWhenComplete(!options.fillFromSwarm);
    QString name;
    QObject::connect(engine.get(), &CSeedEngine::checkedAtStart, [&](int present, int total) {
        out << "checked at start: " << present << " of " << total << " pieces present" << Qt::endl;
        if (present == total || options.fillFromSwarm) return;
        err << RefusalText(options, name, present, total);
        QCoreApplication::exit(PublishExit::PayloadIncomplete);
    });
    const CSeedEngine::AddOutcome added = engine->AddPayloadTorrent(options.torrent, options.folder);
    if (!added) {
        err << "seed: " << TorrentFileProblem(options.torrent, added.Reason()) << "\n";
        return PublishExit::ConfigurationError;
    }
    name = added.Value();
    out << "payload " << name << " in " << options.folder << ", listening on "
        << ListenAddress(options, engine->ListenPort()) << " (Ctrl-C stops)" << Qt::endl;
    if (metrics) out << "metrics on http://" << options.metricsText << "/metrics" << Qt::endl;

    // Super-seeding starts once the check has found the payload complete.
    bool superSeedWanted = options.superSeed;
    const bool journal = options.journal || CSeedStatusLog::UnderServiceManager();
    CSeedStatusLog statusLog(journal ? CSeedStatusLog::Cadence::OnChange : CSeedStatusLog::Cadence::EverySecond);
    QElapsedTimer clock;
    clock.start();
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const PayloadStatus status = engine->GetStatus();
        if (superSeedWanted && status.state == TorrentState::Seeding) {
            engine->SetSuperSeeding(true);
            superSeedWanted = false;
            out << (engine->IsSuperSeeding() ? "super-seeding" : "super-seeding refused by the library") << Qt::endl;
        }
        const QString line = statusLog.Next(status, engine->GetSeedMetrics(), clock.elapsed());
        if (!line.isEmpty()) out << line << Qt::endl;
    });
    report.start(1000);

    const int status = stopAsked ? PublishExit::Done : QCoreApplication::exec();
    if (status == PublishExit::Done) out << "stopping" << Qt::endl;
    metrics.reset();
    engine.reset();
    return status;
}
