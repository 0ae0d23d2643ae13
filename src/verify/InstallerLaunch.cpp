#include "InstallerLaunch.h"

#include "AppPaths.h"
#include "Desktop.h"

#include <QFile>

InstallerLaunch MakeInstallerLaunch(int numFiles, const QString& downloadDir, const QString& payloadName,
                                    const QString& installerName)
{
    InstallerLaunch launch;
    launch.workingFolder = numFiles == 1 ? downloadDir : CombinePath(downloadDir, payloadName);
    // Plain text on purpose: a folder that ends in a separator keeps it and gets one more.
    launch.program = launch.workingFolder + QLatin1Char('/') + installerName;
    return launch;
}

#ifndef Q_OS_WIN
namespace {
// libtorrent marks a file executable only when it creates it; a payload that
// was already in the folder (or copied there) may lack the bits. Adds execute
// for the owner and for every class that may read the file.
void MakeExecutable(const QString& program)
{
    QFile file(program);
    if (!file.exists()) return;
    const QFile::Permissions permissions = file.permissions();
    QFile::Permissions wanted = permissions | QFile::ExeOwner;
    if (permissions & QFile::ReadGroup) wanted |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther) wanted |= QFile::ExeOther;
    if (wanted != permissions) file.setPermissions(wanted);  // on failure the start reports it
}
}  // namespace
#endif

bool LaunchInstaller(const InstallerLaunch& launch)
{
#ifndef Q_OS_WIN
    MakeExecutable(launch.program);
#endif
    CDesktop* desktop = CDesktop::Current();
    return desktop && desktop->StartDetached(launch.program, launch.workingFolder);
}
