// quillfen-bench-engine: the program's download engine without its window,
// for timing. It builds the session exactly as the program does (the build
// profile's settings), adds one torrent without resume data and reports, as
// Unix times with nanoseconds, when the payload is complete (every piece
// checked by the library) and, with --md5, when the program's own MD5 of the
// file is ready. Then it exits, or with --stay-seconds goes on seeding until
// that time is up or TERM (or INT) arrives.
//
//   quillfen-bench-engine TORRENT FOLDER [--md5] [--timeout SECONDS] [--stay-seconds SECONDS]
//                         [--poll-ms MS] [--transport program|tcp-only|production|utp-proportional|utp-first|utp-incoming]
//                         [--profile program|production] [--bind ADDRESS] [--setting NAME=VALUE ...]
//
// --poll-ms is how often the state is asked for (default 10 ms), the
// resolution of the reported times.
//
// --transport replaces the program's transport choice, to compare settings:
// uTP off, the production profile's transport, uTP with the library's
// proportional sharing between uTP and TCP, or uTP tried first on every new
// peer with TCP preferred, or TCP opened and uTP only accepted (uTP opened
// as well only behind a router is the production transport). The default is
// the program's own.
//
// --profile production runs the production profile's whole session (port
// mapping and local discovery on) whatever the build, as players behind home
// routers and in cafés run it; the transport choice applies on top.
//
// --setting NAME=VALUE sets one of the library's settings by its own name
// (repeatable), after everything else: one setting compared side by side.
//
// --bind ADDRESS listens on that address alone (any free port) and connects
// out from it: many harnesses on one loopback, each at an address of its own.
#include "EngineRun.h"
#include "Utf8FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    UseUtf8FileNames();  // before anything touches a file name
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("torrent"), QStringLiteral("the torrent file"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the folder to save into"));
    parser.addOption({QStringLiteral("md5"), QStringLiteral("also time the program's MD5 of the finished file")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("give up after this many seconds"),
                      QStringLiteral("seconds"), QStringLiteral("600")});
    parser.addOption({QStringLiteral("stay-seconds"), QStringLiteral("seed on after completion for this long at most"),
                      QStringLiteral("seconds"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("poll-ms"), QStringLiteral("ask for the state this often"),
                      QStringLiteral("milliseconds"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("transport"), QStringLiteral("program, tcp-only, production, utp-proportional, utp-first or utp-incoming"),
                      QStringLiteral("choice"), QStringLiteral("program")});
    parser.addOption({QStringLiteral("profile"), QStringLiteral("program or production"), QStringLiteral("profile"),
                      QStringLiteral("program")});
    parser.addOption({QStringLiteral("bind"), QStringLiteral("listen on and connect from this address alone"),
                      QStringLiteral("address")});
    parser.addOption({QStringLiteral("setting"), QStringLiteral("one of the library's settings, NAME=VALUE (repeatable)"),
                      QStringLiteral("name=value")});
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 2) {
        err << "usage: quillfen-bench-engine TORRENT FOLDER [--md5] [--timeout SECONDS] [--stay-seconds SECONDS]"
               " [--poll-ms MS] [--transport CHOICE] [--profile PROFILE] [--bind ADDRESS] [--setting NAME=VALUE]\n";
        return EngineRunExit::WrongCall;
    }
    EngineRunOptions options;
    options.torrent = parser.positionalArguments().at(0);
    options.folder = parser.positionalArguments().at(1);
    options.withMd5 = parser.isSet(QStringLiteral("md5"));
    bool ok = false;
    options.timeoutSeconds = parser.value(QStringLiteral("timeout")).toInt(&ok);
    if (!ok || options.timeoutSeconds <= 0) {
        err << "--timeout wants a positive number of seconds\n";
        return EngineRunExit::WrongCall;
    }
    options.staySeconds = parser.value(QStringLiteral("stay-seconds")).toInt(&ok);
    if (!ok || options.staySeconds < 0) {
        err << "--stay-seconds wants a number of seconds\n";
        return EngineRunExit::WrongCall;
    }
    options.pollMs = parser.value(QStringLiteral("poll-ms")).toInt(&ok);
    if (!ok || options.pollMs <= 0) {
        err << "--poll-ms wants a positive number of milliseconds\n";
        return EngineRunExit::WrongCall;
    }
    const QString transport = parser.value(QStringLiteral("transport"));
    if (transport == QLatin1String("program")) {
        options.transport = EngineRunOptions::Transport::Program;
    } else if (transport == QLatin1String("tcp-only")) {
        options.transport = EngineRunOptions::Transport::TcpOnly;
    } else if (transport == QLatin1String("production")) {
        options.transport = EngineRunOptions::Transport::ProductionTransport;
    } else if (transport == QLatin1String("utp-proportional")) {
        options.transport = EngineRunOptions::Transport::UtpProportional;
    } else if (transport == QLatin1String("utp-first")) {
        options.transport = EngineRunOptions::Transport::UtpFirst;
    } else if (transport == QLatin1String("utp-incoming")) {
        options.transport = EngineRunOptions::Transport::UtpIncoming;
    } else {
        err << "--transport wants program, tcp-only, production, utp-proportional, utp-first or utp-incoming\n";
        return EngineRunExit::WrongCall;
    }
    const QString profile = parser.value(QStringLiteral("profile"));
    if (profile == QLatin1String("production")) {
        options.profile = EngineRunOptions::Profile::Production;
    } else if (profile != QLatin1String("program")) {
        err << "--profile wants program or production\n";
        return EngineRunExit::WrongCall;
    }
    options.bindAddress = parser.value(QStringLiteral("bind"));
    options.librarySettings = parser.values(QStringLiteral("setting"));
    for (const QString& setting : options.librarySettings) {
        if (!setting.contains(QLatin1Char('='))) {
            err << "--setting wants NAME=VALUE\n";
            return EngineRunExit::WrongCall;
        }
    }
    return RunEngine(options);
}
