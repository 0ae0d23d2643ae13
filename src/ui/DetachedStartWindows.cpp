#include "DetachedStart.h"

#include <QDir>

#include <string>

#include <windows.h>
#include <shellapi.h>

bool StartDetachedProgram(const QString& program, const QString& workingFolder)
{
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Synchronous (the call returns once the process exists or the start
    // failed, the answer to the elevation question included), and without
    // the shell's own error boxes: a failed start shows nothing.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = nullptr;  // the file's default verb: "open" for a program
    info.lpFile = file.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}
