#include "PublishCommands.h"

#include "TorrentMaker.h"

#include <QFile>
#include <QTextStream>

int RunInfoHashCommand(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: quillfen-publish info-hash TORRENT\n";
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "info-hash: cannot read " << args.first() << ": " << file.errorString() << "\n";
        return 1;
    }
    const TorrentSummary summary = InspectTorrent(file.readAll());
    if (!summary.valid) {
        err << "info-hash: " << args.first() << " is not a valid torrent: " << summary.error << "\n";
        return 1;
    }
    QTextStream(stdout) << summary.infoHashHex << "\n";
    return 0;
}
