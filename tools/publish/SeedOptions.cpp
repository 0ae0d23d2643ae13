/*
 * Turns the arguments of the seed command into a checked SeedOptions, or into the exit status with
 * which the command should end. ParseSeedOptions declares the options through AddOptions, answers
 * a help request, parses, and then checks the values one after another; the first problem ends the
 * call. Bad arguments go through WrongCall, while a missing configuration file or an empty torrent
 * name beside --conf is reported as a configuration error. Nothing is listened on or loaded here:
 * RunSeedCommand does that with the returned options.
 */
#include "SeedOptions.h"

#include "CommandHelp.h"
#include "PublishCommands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// The defaults and exit statuses are written out as text, so a change to PublishExit or
// kSeedOffersPerPeer has to be repeated here and in the option descriptions below.
const QString kUsage = QStringLiteral(
    "usage: quillfen-publish seed TORRENT FOLDER [--bind ADDRESS] [--port N] [--upload-limit BYTES] [--offers N]\n"
    "           [--super-seed] [--metrics ADDRESS:PORT] [--fill-from-swarm] [--journal] [--conf FILE]\n"
    "Seeds the payload of TORRENT, kept in FOLDER, until stopped (Ctrl-C or SIGTERM). FOLDER must hold the whole\n"
    "payload: a seeder that would have to fetch part of it refuses to start (exit status 4) unless\n"
    "--fill-from-swarm is given. Exit statuses: 0 stopped, 1 failed while running, 2 wrong call,\n"
    "3 configuration error, 4 payload incomplete.\n"
    "Each peer that understands it is shown N pieces at a time (--offers, default 1), those the fewest peers hold,\n"
    "and the next one as it announces one: the players trade the rest, and the seeder sends each piece about once.\n");

// An option with a third string takes a value; one without is a plain switch. The names must match
// those ParseSeedOptions asks for, because QCommandLineParser reports an undeclared name as not
// set, with only a warning.
void AddOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("torrent"), QStringLiteral("the payload's torrent file"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the folder that holds the payload"));
    parser.addOption({QStringLiteral("bind"),
                      QStringLiteral("address to listen on, repeatable (default: every IPv4 and every IPv6 address)"),
                      QStringLiteral("address")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port to listen on (default: first free of 9881-9889)"),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("offers"),
                      QStringLiteral("pieces shown to each peer at a time (default 1); 0 shows every peer the whole "
                                     "payload"),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("super-seed"),
                      QStringLiteral("the library's super-seeding instead of --offers, once the payload is checked "
                                     "(each peer waits ten seconds for its first piece)")});
    parser.addOption({QStringLiteral("upload-limit"), QStringLiteral("bytes per second sent at most (default: no limit)"),
                      QStringLiteral("bytes")});
    parser.addOption({QStringLiteral("metrics"),
                      QStringLiteral("serve Prometheus metrics at http://ADDRESS:PORT/metrics (that address alone)"),
                      QStringLiteral("address:port")});
    parser.addOption({QStringLiteral("fill-from-swarm"),
                      QStringLiteral("fetch what FOLDER lacks of the payload from the swarm, then seed, instead of "
                                     "refusing to start")});
    parser.addOption({QStringLiteral("journal"),
                      QStringLiteral("status lines once a minute and at every change, not every second (the default "
                                     "under systemd)")});
    parser.addOption({QStringLiteral("conf"),
                      QStringLiteral("the configuration file the arguments come from (the systemd unit gives it): "
                                     "its absence is reported by name"),
                      QStringLiteral("file")});
}

// More would be plain seeding by another name.
constexpr int kMostOffers = 64;

// Returning the status lets a failed check print its problem and leave ParseSeedOptions in one
// statement.
int WrongCall(const QString& problem)
{
    QTextStream(stderr) << "seed: " << problem << "\n"
                        << "seed: " << CommandHelp::Pointer(QStringLiteral("seed")) << "\n";
    return PublishExit::WrongCall;
}
}  // namespace

// The int alternative means the reason or the help has already been printed, so the caller only
// has to return it.
std::variant<SeedOptions, int> ParseSeedOptions(const QStringList& args)
{
    QCommandLineParser parser;
    AddOptions(parser);
    // Asked before parsing, so that help is given even when the rest of the line would be refused:
    // "seed --help" alone lacks both positional arguments.
    if (CommandHelp::Asked(args)) return CommandHelp::Show(kUsage, &parser);
    // parse() takes the first entry for the program's name and skips it, hence the "seed" put in
    // front. Unlike process() it does not exit on an error, which leaves the status to this
    // function.
    const bool parsed = parser.parse(QStringList{QStringLiteral("seed")} + args);

    // A service's configuration file comes first: without it the other
    // arguments are empty and would only mislead.
    SeedOptions options;
    // After a failed parse the name stays empty, which skips the file check and lets the parser's
    // own error be reported.
    options.configurationFile = parsed ? parser.value(QStringLiteral("conf")) : QString();
    // Only the file's presence is checked; its contents are not read here.
    if (!options.configurationFile.isEmpty() && !QFileInfo(options.configurationFile).isFile()) {
        QTextStream(stderr) << "seed: the configuration file " << options.configurationFile
                            << " does not exist: create it with the lines QUILLFEN_SEED_TORRENT=FILE and "
                               "QUILLFEN_SEED_OPTIONS=OPTIONS (see seed-server.md)\n";
        return PublishExit::ConfigurationError;
    }
    if (!parsed) return WrongCall(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    // An empty string still counts as an argument, so an unset torrent name passes this check and
    // is caught by the next one.
    if (positional.size() != 2) return WrongCall(QStringLiteral("give the torrent file and the payload folder"));
    if (positional.at(0).isEmpty()) {
        // Without --conf an empty name is the caller's mistake (2); with it the setting is at
        // fault (3), and the message names the file to edit.
        if (options.configurationFile.isEmpty()) return WrongCall(QStringLiteral("the torrent file's name is empty"));
        QTextStream(stderr) << "seed: no torrent file given: set QUILLFEN_SEED_TORRENT in "
                            << options.configurationFile << "\n";
        return PublishExit::ConfigurationError;
    }
    options.torrent = positional.at(0);
    options.folder = QDir(positional.at(1)).absolutePath();
    options.addresses = parser.values(QStringLiteral("bind"));
    // SeederConfig recognises these two as wildcards and then leaves the outgoing address to the
    // system.
    if (options.addresses.isEmpty()) options.addresses = {QStringLiteral("0.0.0.0"), QStringLiteral("::")};
    // Kept apart from the number because 0 is also a valid --port: SeederConfig tries further
    // ports only when none was given.
    options.portGiven = parser.isSet(QStringLiteral("port"));
    bool portOk = true;
    options.port = options.portGiven ? parser.value(QStringLiteral("port")).toInt(&portOk) : 0;
    // toInt returns 0 for text it cannot read, which is within the range, so "--port abc" is
    // caught by portOk alone.
    if (!portOk || options.port < 0 || options.port > 65535)
        return WrongCall(QStringLiteral("--port wants a port number from 0 to 65535"));
    bool limitOk = true;
    // The value must fit an int: 3000000000 exceeds 2147483647 and is refused, as is "5M". An
    // explicit 0 means no limit, like leaving the option out.
    if (parser.isSet(QStringLiteral("upload-limit")))
        options.uploadLimit = parser.value(QStringLiteral("upload-limit")).toInt(&limitOk);
    if (!limitOk || options.uploadLimit < 0)
        return WrongCall(QStringLiteral("--upload-limit wants a number of bytes per second"));
    if (parser.isSet(QStringLiteral("metrics"))) {
        options.metricsText = parser.value(QStringLiteral("metrics"));
        options.metrics = CMetricsServer::ParseEndpoint(options.metricsText);
        if (!options.metrics)
            return WrongCall(QStringLiteral("--metrics wants ADDRESS:PORT, a literal address of this machine and a "
                                            "port (127.0.0.1:9710, [::1]:9710)"));
    }
    bool offersOk = true;
    // Without the option, the default from SeedOptions stays in place.
    if (parser.isSet(QStringLiteral("offers"))) options.offers = parser.value(QStringLiteral("offers")).toInt(&offersOk);
    if (!offersOk || options.offers < 0 || options.offers > kMostOffers)
        return WrongCall(QStringLiteral("--offers wants a number of pieces from 0 to %1").arg(kMostOffers));
    options.superSeed = parser.isSet(QStringLiteral("super-seed"));
    // isSet matters because offers is 1 by default: testing the number alone would refuse a plain
    // --super-seed. "--super-seed --offers 4" is refused, while "--super-seed --offers 0" passes.
    if (options.superSeed && parser.isSet(QStringLiteral("offers")) && options.offers > 0)
        return WrongCall(QStringLiteral("--super-seed and --offers are two ways of showing pieces: give one"));
    // The library's super-seeding withdraws every piece itself.
    if (options.superSeed) options.offers = 0;
    options.fillFromSwarm = parser.isSet(QStringLiteral("fill-from-swarm"));
    options.journal = parser.isSet(QStringLiteral("journal"));
    return options;
}
