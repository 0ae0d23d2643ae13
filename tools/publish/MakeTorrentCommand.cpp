/*
 * Turns an installer and its options into a torrent file, then prints the path written and the
 * info-hash. Options are declared first, so that help can list them, then parsed and checked into
 * a TorrentMakeOptions. MakeTorrent builds the torrent in memory and PayloadTorrentResource writes
 * it. Wrong options and unusable files end with different exit statuses, and nothing is printed on
 * standard output for either.
 */
#include "PublishCommands.h"

#include "CommandHelp.h"
#include "PayloadTorrentResource.h"
#include "TorrentMaker.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

int RunMakeTorrentCommand(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("installer"), QStringLiteral("the installer file"));
    parser.addOption({QStringLiteral("tracker"), QStringLiteral("tracker URL (repeat; one tier, in order)"),
                      QStringLiteral("url")});
    parser.addOption({QStringLiteral("web-seed"), QStringLiteral("HTTP URL of a copy of the installer (repeat)"),
                      QStringLiteral("url")});
    parser.addOption({QStringLiteral("comment"), QStringLiteral("comment"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("created-by"), QStringLiteral("creator"), QStringLiteral("text"),
                      QStringLiteral("quillfen-publish 2.0")});
    parser.addOption({QStringLiteral("creation-date"), QStringLiteral("seconds since 1970"), QStringLiteral("seconds")});
    // The default of 1048576 bytes is given as text because it passes through the same conversion
    // and check as a value from the user.
    parser.addOption({QStringLiteral("piece-length"), QStringLiteral("piece length in bytes"), QStringLiteral("bytes"),
                      QString::number(1 << 20)});
    parser.addOption({QStringLiteral("no-executable"), QStringLiteral("do not mark the file executable")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("torrent file to write"), QStringLiteral("file")});
    parser.addHelpOption();
    // Help is looked for before parsing, so it works without an installer or with otherwise wrong
    // arguments.
    if (CommandHelp::Asked(args))
        return CommandHelp::Show(QStringLiteral("usage: quillfen-publish make-torrent INSTALLER [options]\n"
                                                "Makes the payload torrent of a publisher's installer: one file, at "
                                                "least one tracker or web seed.\n"),
                                 &parser);
    QTextStream err(stderr);
    // parse() takes the first entry for the program name and skips it, so the command's name is
    // put in front; otherwise the first real argument would be lost. Unlike process(), it returns
    // on an error and leaves the message and exit status to this command.
    if (!parser.parse(QStringList{QStringLiteral("make-torrent")} + args) || parser.positionalArguments().size() != 1) {
        // The parser has no error text when the options were fine and only the number of files was
        // wrong, hence the replacement.
        err << "make-torrent: " << (parser.errorText().isEmpty() ? QStringLiteral("give one installer file")
                                                                 : parser.errorText())
            << "\nmake-torrent: " << CommandHelp::Pointer(QStringLiteral("make-torrent")) << "\n";
        return PublishExit::WrongCall;
    }
    const QString installer = parser.positionalArguments().first();
    // This refuses a folder as well as a missing path, since the torrent is made of one file.
    if (!QFileInfo(installer).isFile()) {
        err << "make-torrent: " << installer << " is not a file: check the installer's path\n";
        return PublishExit::ConfigurationError;
    }
    TorrentMakeOptions options;
    // values() returns every occurrence in the order given, which keeps the trackers in the user's
    // order. The single-valued options below use value(), where the last occurrence wins.
    options.trackers = parser.values(QStringLiteral("tracker"));
    options.webSeeds = parser.values(QStringLiteral("web-seed"));
    if (options.trackers.isEmpty() && options.webSeeds.isEmpty()) {
        err << "make-torrent: give at least one --tracker or --web-seed\n";
        return PublishExit::WrongCall;
    }
    // Each address is checked before any hashing starts, so a mistyped one costs no time on a
    // large installer. The scheme must be written in lowercase, as the comparison is
    // case-sensitive.
    for (const QString& url : options.webSeeds) {
        if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
            err << "make-torrent: --web-seed wants an http:// or https:// URL: " << url << "\n";
            return PublishExit::WrongCall;
        }
    }
    options.comment = parser.value(QStringLiteral("comment"));
    options.createdBy = parser.value(QStringLiteral("created-by"));
    bool ok = true;
    // The clock is the default, so pass a fixed date when the torrent has to be made again with
    // the same options.
    options.creationDate = parser.isSet(QStringLiteral("creation-date"))
                               ? parser.value(QStringLiteral("creation-date")).toLongLong(&ok)
                               : QDateTime::currentSecsSinceEpoch();
    const int pieceLength = parser.value(QStringLiteral("piece-length")).toInt(&ok);
    // A power of two shares no bit with the number below it: 1048576 & 1048575 is 0, while 24576 &
    // 24575 is 16384 and is refused. The minimum is tested first, which also rules out 0, a number
    // the bit test alone would accept.
    if (!ok || pieceLength < 16384 || (pieceLength & (pieceLength - 1)) != 0) {
        err << "make-torrent: --piece-length must be a power of two of at least 16384\n";
        return PublishExit::WrongCall;
    }
    options.pieceLength = pieceLength;
    // The option is a negative, so the file is marked executable unless it is given.
    options.executable = !parser.isSet(QStringLiteral("no-executable"));

    const auto torrent = MakeTorrent(installer, options);
    if (!torrent) {
        err << "make-torrent: cannot make the torrent of " << installer << ": " << torrent.Reason()
            << ": check that this user may read the file\n";
        return PublishExit::ConfigurationError;
    }
    // The suffix is added to the full name: "setup.exe" becomes "setup.exe.torrent", next to the
    // installer.
    const QString out = parser.isSet(QStringLiteral("out")) ? parser.value(QStringLiteral("out"))
                                                            : installer + QStringLiteral(".torrent");
    // Writing comes after the torrent is complete in memory, so a failure while making it leaves
    // the output path untouched.
    if (const auto written = PayloadTorrentResource::WriteFile(out, torrent.Value()); !written) {
        err << "make-torrent: cannot write " << out << ": " << written.Reason()
            << ": check that the folder exists and this user may write there\n";
        return PublishExit::ConfigurationError;
    }
    // The hash is taken from the finished bytes through the same InspectTorrent that the info-hash
    // command uses, so both commands agree on a file.
    const auto summary = InspectTorrent(torrent.Value());
    QTextStream(stdout) << out << "\n" << "info-hash " << (summary ? summary.Value().infoHashHex : QString()) << "\n";
    return PublishExit::Done;
}
