/*
 * Looks for each tool and then for the kernel's IPv6 table, and returns the first obstacle as
 * text, so later ones stay unreported.
 */
#include "DualStackTracker.h"

#include <QFile>
#include <QStandardPaths>

QString DualStackTrackerUnavailable()
{
    for (const char* tool : {"ip", "node", "npm"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(QString::fromLatin1(tool));
    }
    if (!QFile::exists(QStringLiteral("/proc/net/if_inet6"))) return QStringLiteral("this kernel has no IPv6");
    return {};
}
