#include "PublishCommands.h"

#include "FileDigest.h"

#include <QTextStream>

int RunDigestCommand(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: quillfen-publish digest FILE\n";
        return PublishExit::WrongCall;
    }
    const auto digest = Md5OfFile(args.first());
    if (!digest) {
        err << "digest: cannot read " << args.first() << ": " << digest.Reason().text << "\n";
        return PublishExit::Failed;
    }
    QTextStream(stdout) << digest.Value() << "\n";
    return PublishExit::Done;
}
