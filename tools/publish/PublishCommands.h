#pragma once

#include <QStringList>

// The exit codes of quillfen-publish, the same for every command.
namespace PublishExit {
constexpr int Done = 0;
constexpr int Failed = 1;       // the command could not do its work (it says why)
constexpr int WrongCall = 2;    // unknown command, missing or bad arguments
}  // namespace PublishExit

// One function per command of quillfen-publish. Each takes the arguments
// after the command's name and returns the process exit code.
int RunSampleCommand(const QStringList& args);
int RunMakeTorrentCommand(const QStringList& args);
int RunDigestCommand(const QStringList& args);
int RunInfoHashCommand(const QStringList& args);
int RunSeedCommand(const QStringList& args);
