#pragma once

#include <QString>

// Starts 'program' as a separate process in 'workingFolder', not waited for;
// whether it started. One source file per platform:
// - elsewhere than Windows (DetachedStart.cpp), QProcess::startDetached;
// - on Windows (DetachedStartWindows.cpp), the shell's default verb, as
//   Explorer starts a file the user opens: a program whose manifest asks for
//   administrator rights (as game installers do) makes Windows ask the user,
//   where CreateProcess, which QProcess uses, fails with
//   ERROR_ELEVATION_REQUIRED. A refused question is a failed start.
bool StartDetachedProgram(const QString& program, const QString& workingFolder);
