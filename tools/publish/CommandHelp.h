#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// --help for quillfen-publish and each of its commands: the text goes to
// standard output and the command ends with status 0.
namespace CommandHelp {
// Whether 'args' ask for help (--help or -h anywhere among them).
bool Asked(const QStringList& args);
// Prints 'usage' (the command's synopsis and what it does), then the
// options and arguments 'parser' knows, if given; returns PublishExit::Done.
int Show(const QString& usage, const QCommandLineParser* parser = nullptr);
// Where a wrong call is pointed to: "run `quillfen-publish COMMAND --help`".
QString Pointer(const QString& command);
}  // namespace CommandHelp
