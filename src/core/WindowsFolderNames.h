#pragma once

#include <QString>

#include <optional>

// The names Windows refuses in a folder path, as plain rules that hold on any
// platform (the download-folder rule applies them on Windows; tests run them
// everywhere). Both separators count; a drive ("C:") and the server and share
// of a network path ("\\server\share") are not names; "." and ".." are left
// to the path's own meaning.
class CWindowsFolderNames {
public:
    enum class Problem {
        ReservedName,        // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and their superscript forms), CONIN$,
                             // CONOUT$, with or without an extension or trailing spaces
        TrailingDotOrSpace,  // "games." or "games ": Windows drops the end, and the folder made is another
        ForbiddenCharacter,  // < > : " | ? * or a control character in a name; ':' only in a drive
    };

    struct Finding {
        Problem problem;
        QString name;  // the name in the path that has it
    };
    // The first problem of 'folder', or nothing when Windows takes every name.
    static std::optional<Finding> Check(const QString& folder);

    // The longest folder that leaves the installer inside it within the
    // length Windows starts a program from (MAX_PATH: 259 characters and the
    // terminating null), with one separator between them.
    static int MaxFolderChars(const QString& installerName);
    static constexpr int MaxPathChars = 259;
};
