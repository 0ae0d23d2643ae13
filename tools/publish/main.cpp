/*
 * Starts the program and hands the command line to one command. The first argument picks a
 * function from a table, the remaining ones go to it unread, and its result becomes the exit
 * status. A missing or unknown command ends in WrongCall, which shares the usage text with the
 * help.
 */
#include "CommandHelp.h"
#include "PublishCommands.h"
#include "Utf8FileNames.h"

#include <QCoreApplication>
#include <QTextStream>

#include <functional>
#include <map>

namespace {
const QString kUsage = QStringLiteral(
    "usage: quillfen-publish COMMAND [ARGS]   (quillfen-publish COMMAND --help tells more)\n"
    "  sample [--size BYTES] [--out FOLDER]\n"
    "      write the deterministic sample payload and its torrent, print its MD5\n"
    "  make-torrent INSTALLER [--tracker URL ...] [--web-seed URL ...]\n"
    "      [--comment TEXT] [--created-by TEXT] [--creation-date SECONDS] [--piece-length BYTES]\n"
    "      [--no-executable] [--out FILE]\n"
    "      make the payload torrent for a publisher's installer (at least one tracker or web seed)\n"
    "  digest FILE\n"
    "      print the file's MD5 as the build identity wants it\n"
    "  info-hash TORRENT\n"
    "      print the torrent's info-hash (for a tracker's whitelist)\n"
    "  seed TORRENT FOLDER [--bind ADDRESS] [--port N] [--upload-limit BYTES] [--super-seed]\n"
    "      [--metrics ADDRESS:PORT] [--fill-from-swarm] [--journal] [--conf FILE]\n"
    "      seed the whole payload in FOLDER until stopped (Ctrl-C or SIGTERM);\n"
    "      with --metrics, serve Prometheus metrics at http://ADDRESS:PORT/metrics\n"
    "exit status: 0 done, 1 failed while running, 2 wrong call, 3 configuration error\n"
    "(a file missing, unreadable or corrupt, an address or port not to be had), 4 payload incomplete (seed)\n");

int WrongCall(const QString& problem)
{
    // The problem and the usage go to standard error, which leaves standard output empty for a
    // script that captures it.
    QTextStream(stderr) << "quillfen-publish: " << problem << "\n" << kUsage;
    return PublishExit::WrongCall;
}
}  // namespace

int main(int argc, char** argv)
{
    UseUtf8FileNames();  // before anything touches a file name
    QCoreApplication app(argc, argv);
    // The program's own name is dropped here and the command below: "quillfen-publish digest
    // a.exe" calls RunDigestCommand with just "a.exe".
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return WrongCall(QStringLiteral("give a command"));
    const QString command = args.takeFirst();
    // Only the first argument is compared, so in "seed --help" the option reaches RunSeedCommand.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help"))
        return CommandHelp::Show(kUsage);
    // A new command needs an entry here and its lines in kUsage; nothing ties the two together.
    const std::map<QString, std::function<int(const QStringList&)>> commands{
        {QStringLiteral("sample"), RunSampleCommand},
        {QStringLiteral("make-torrent"), RunMakeTorrentCommand},
        {QStringLiteral("digest"), RunDigestCommand},
        {QStringLiteral("info-hash"), RunInfoHashCommand},
        {QStringLiteral("seed"), RunSeedCommand},
    };
    const auto found = commands.find(command);
    if (found == commands.end()) return WrongCall(QStringLiteral("unknown command '%1'").arg(command));
    return found->second(args);
}
