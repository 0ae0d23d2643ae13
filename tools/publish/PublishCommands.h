#pragma once

#include <QStringList>

// One function per command of quillfen-publish. Each takes the arguments
// after the command's name and returns the process exit code.
int RunSampleCommand(const QStringList& args);
int RunMakeTorrentCommand(const QStringList& args);
int RunDigestCommand(const QStringList& args);
int RunInfoHashCommand(const QStringList& args);
int RunSeedCommand(const QStringList& args);
