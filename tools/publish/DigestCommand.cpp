#include "PublishCommands.h"

#include "FileDigest.h"

#include <QTextStream>

int RunDigestCommand(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: quillfen-publish digest FILE\n";
        return 2;
    }
    const FileDigestResult result = Md5OfFile(args.first());
    if (result.outcome != FileDigestResult::Outcome::Ok) {
        err << "digest: cannot read " << args.first() << ": " << result.error << "\n";
        return 1;
    }
    QTextStream(stdout) << result.digest << "\n";
    return 0;
}
