/*
 * Gives the commands one way to answer a help request: detect it, print the text and return the
 * status to end with. A wrong call gets a one-line hint instead.
 */
#include "CommandHelp.h"

#include "PublishCommands.h"

#include <QCommandLineParser>
#include <QTextStream>

bool CommandHelp::Asked(const QStringList& args)
{
    // Only whole arguments match, so a file named "my-h" is not taken for a request.
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

int CommandHelp::Show(const QString& usage, const QCommandLineParser* parser)
{
    QTextStream out(stdout);
    out << usage;
    if (parser) {
        // The parser's own text after its first line, which names the
        // program without the command.
        const QString text = parser->helpText();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        // Without a line break there is nothing after the first line, so only the usage is
        // printed.
        out << (lineEnd < 0 ? QString() : text.mid(lineEnd + 1));
    }
    return PublishExit::Done;
}

QString CommandHelp::Pointer(const QString& command)
{
    return QStringLiteral("run `quillfen-publish %1 --help` for its arguments and options").arg(command);
}
