#include "PublishCommands.h"

#include "TorrentMaker.h"

#include <QFile>
#include <QTextStream>

int RunInfoHashCommand(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: quillfen-publish info-hash TORRENT\n";
        return PublishExit::WrongCall;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "info-hash: cannot read " << args.first() << ": " << file.errorString() << "\n";
        return PublishExit::Failed;
    }
    const auto summary = InspectTorrent(file.readAll());
    if (!summary) {
        err << "info-hash: " << args.first() << " is not a valid torrent: " << summary.Reason() << "\n";
        return PublishExit::Failed;
    }
    QTextStream(stdout) << summary.Value().infoHashHex << "\n";
    return PublishExit::Done;
}
