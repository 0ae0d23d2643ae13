/*
 * Reads one torrent file whole, has InspectTorrent parse it and prints the info-hash it found.
 * Standard output carries only the hash or the help text; complaints go to standard error.
 */
#include "PublishCommands.h"

#include "CommandHelp.h"
#include "TorrentFileProblem.h"
#include "TorrentMaker.h"

#include <QFile>
#include <QTextStream>

int RunInfoHashCommand(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "usage: quillfen-publish info-hash TORRENT\n"
        "Prints the torrent's info-hash (40 hex digits), one line, as a tracker's whitelist wants it.\n");
    if (CommandHelp::Asked(args)) return CommandHelp::Show(usage);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "info-hash: give one torrent file\n" << usage;
        return PublishExit::WrongCall;
    }
    const QString path = args.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // There is no parser message yet when the file cannot be opened, so the last field stays
        // empty; the invalid case below fills it with the parser's reason. TorrentFileProblem
        // words both.
        err << "info-hash: " << TorrentFileProblem(path, {EngineError::Kind::TorrentUnreadable, path, {}}) << "\n";
        return PublishExit::ConfigurationError;
    }
    const auto summary = InspectTorrent(file.readAll());
    if (!summary) {
        err << "info-hash: " << TorrentFileProblem(path, {EngineError::Kind::TorrentInvalid, path, summary.Reason()})
            << "\n";
        return PublishExit::ConfigurationError;
    }
    QTextStream(stdout) << summary.Value().infoHashHex << "\n";
    return PublishExit::Done;
}
