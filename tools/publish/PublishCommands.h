#pragma once

#include <QStringList>

// The exit codes of quillfen-publish, the same for every command. A service
// manager restarts on Failed and gives up on the others (the unit lists them
// in RestartPreventExitStatus=): they do not mend by themselves.
namespace PublishExit {
constexpr int Done = 0;
constexpr int Failed = 1;            // failed while running; another try may succeed
constexpr int WrongCall = 2;         // unknown command or option, missing or bad arguments
constexpr int ConfigurationError = 3;  // a file missing, unreadable or corrupt; an address or port not to be had
constexpr int PayloadIncomplete = 4;   // the seeder's folder does not hold the whole payload
}  // namespace PublishExit

// One function per command of quillfen-publish. Each takes the arguments
// after the command's name and returns the process exit code.
int RunSampleCommand(const QStringList& args);
int RunMakeTorrentCommand(const QStringList& args);
int RunDigestCommand(const QStringList& args);
int RunInfoHashCommand(const QStringList& args);
int RunSeedCommand(const QStringList& args);
