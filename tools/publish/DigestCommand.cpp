/*
 * Prints one file's MD5 on standard output and sends complaints to standard error, so a script can
 * capture the digest alone. Help is answered first, then the argument count is checked, and only
 * then is the file read.
 */
#include "PublishCommands.h"

#include "CommandHelp.h"
#include "FileDigest.h"

#include <QTextStream>

int RunDigestCommand(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "usage: quillfen-publish digest FILE\n"
        "Prints the MD5 of FILE as 32 lowercase hex digits, as QUILLFEN_PAYLOAD_DIGEST wants it.\n");
    if (CommandHelp::Asked(args)) return CommandHelp::Show(usage);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "digest: give one file\n" << usage;
        return PublishExit::WrongCall;
    }
    const auto digest = Md5OfFile(args.first());
    // A failed read counts as a configuration error, not a wrong call, because the arguments
    // themselves had the right form.
    if (!digest) {
        err << "digest: cannot read " << args.first() << ": " << digest.Reason().text
            << ": check the path and that this user may read the file\n";
        return PublishExit::ConfigurationError;
    }
    QTextStream(stdout) << digest.Value() << "\n";
    return PublishExit::Done;
}
