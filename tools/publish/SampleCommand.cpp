/*
 * Writes a reproducible test payload, makes a torrent from it and prints the payload's MD5.
 * MakeTorrent and Md5OfFile work on the finished payload file, so WriteSamplePayload has to come
 * first. The first step that fails ends the command with an exit code and a message on standard
 * error; files already written stay where they are.
 */
#include "PublishCommands.h"

#include "CommandHelp.h"
#include "FileDigest.h"
#include "Identity.h"
#include "PayloadTorrentResource.h"
#include "SamplePayload.h"
#include "TorrentMaker.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace {
// The sample's torrent is fixed down to its creation date, so that two runs
// give the same bytes and the same info-hash.
TorrentMakeOptions SampleTorrentOptions()
{
    TorrentMakeOptions options;
    options.trackers = {QStringLiteral("http://127.0.0.1:9800/announce"), QStringLiteral("udp://127.0.0.1:9800/announce")};
    options.comment = QStringLiteral("orvanel.example");
    options.createdBy = QStringLiteral("quillfen-publish 2.0");
    options.creationDate = 1259107200;  // 2009-11-25 00:00:00 UTC
    // Pieces of 1 MiB: the default payload of 67108864 bytes divides into exactly 64 of them.
    // Another length would change the info-hash.
    options.pieceLength = 1 << 20;
    options.executable = true;
    return options;
}
}  // namespace

int RunSampleCommand(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("size"), QStringLiteral("payload size in bytes"), QStringLiteral("bytes"),
                      QString::number(64 << 20)});
    parser.addOption({QStringLiteral("out"), QStringLiteral("folder to write into"), QStringLiteral("folder"),
                      QStringLiteral(".")});
    parser.addHelpOption();
    // Help is answered before parsing, so that it can be had even beside arguments that would be
    // refused.
    if (CommandHelp::Asked(args))
        return CommandHelp::Show(QStringLiteral("usage: quillfen-publish sample [--size BYTES] [--out FOLDER]\n"
                                                "Writes the deterministic sample payload and its torrent into FOLDER "
                                                "and prints the payload's MD5.\n"),
                                 &parser);
    QTextStream err(stderr);
    // parse() takes the first entry for the program's name, hence "sample" in front. When parsing
    // succeeds but a positional argument is left over, errorText() is empty and the message falls
    // back to "unexpected argument".
    if (!parser.parse(QStringList{QStringLiteral("sample")} + args) || !parser.positionalArguments().isEmpty()) {
        err << "sample: " << (parser.errorText().isEmpty() ? QStringLiteral("unexpected argument") : parser.errorText())
            << "\nsample: " << CommandHelp::Pointer(QStringLiteral("sample")) << "\n";
        return PublishExit::WrongCall;
    }
    bool sizeOk = false;
    const qint64 size = parser.value(QStringLiteral("size")).toLongLong(&sizeOk);
    // Text such as "64M" fails the conversion; 0 and negative numbers convert but are refused
    // here.
    if (!sizeOk || size <= 0) {
        err << "sample: --size wants a positive number of bytes\n";
        return PublishExit::WrongCall;
    }
    const QDir out(parser.value(QStringLiteral("out")));
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(out.path())) {
        err << "sample: cannot create " << out.path() << ": check that this user may write there\n";
        return PublishExit::ConfigurationError;
    }
    const QString payloadPath = out.filePath(Identity::InstallerName());
    if (const auto written = WriteSamplePayload(payloadPath, size); !written) {
        err << "sample: cannot write " << payloadPath << ": " << written.Reason()
            << ": check the free space and that this user may write there\n";
        return PublishExit::ConfigurationError;
    }
    const auto torrent = MakeTorrent(payloadPath, SampleTorrentOptions());
    if (!torrent) {
        err << "sample: " << torrent.Reason() << "\n";
        return PublishExit::Failed;
    }
    const QString torrentPath = payloadPath + QStringLiteral(".torrent");
    if (const auto written = PayloadTorrentResource::WriteFile(torrentPath, torrent.Value()); !written) {
        err << "sample: cannot write " << torrentPath << ": " << written.Reason()
            << ": check the free space and that this user may write there\n";
        return PublishExit::ConfigurationError;
    }
    // The digest is taken from the file on disk, not from bytes in memory, so it describes what
    // was stored.
    const auto digest = Md5OfFile(payloadPath);
    if (!digest) {
        err << "sample: cannot read back " << payloadPath << ": " << digest.Reason().text << "\n";
        return PublishExit::Failed;
    }
    // On success standard output carries the digest alone, so that a script can capture it.
    QTextStream(stdout) << digest.Value() << "\n";
    return PublishExit::Done;
}
