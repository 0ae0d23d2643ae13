#pragma once

#include <QString>

// Where and how the installer is started.
struct InstallerLaunch {
    QString workingFolder;  // the download folder, or the payload's own folder for several files
    QString program;        // working folder + one separator + installer name, joined as plain text
};

InstallerLaunch MakeInstallerLaunch(int numFiles, const QString& downloadDir, const QString& payloadName,
                                    const QString& installerName);

// Starts the installer as a separate process in its working folder, not
// waited for. On POSIX an installer without the execute bit gets it first.
// Returns whether the start succeeded (callers show nothing on failure).
bool LaunchInstaller(const InstallerLaunch& launch);
