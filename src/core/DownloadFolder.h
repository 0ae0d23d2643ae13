#pragma once

#include "Result.h"

#include <QString>

// The checks a download folder passes before the payload is saved into it:
// a stored folder at start-up and a folder chosen in the first-run picker.
// A folder that does not exist yet is created; a relative path is refused,
// since it would put the payload wherever the program happens to start.
// On Windows the folder also passes CWindowsFolderNames (no reserved name, no
// name that ends in a dot or a space, no character Windows forbids), and it is
// short enough that the installer inside it can still be started.
class CDownloadFolder {
public:
    enum class Refusal {
        TooLong,
        NotAbsolute,
        NotAFolder,
        CannotCreate,
        NotWritable,
        ReservedName,
        TrailingDotOrSpace,
        ForbiddenCharacter,
    };

    // Checks 'folder', creating it (with its parents) when it does not exist.
    static Result<void, Refusal> Prepare(const QString& folder);

    // Why 'folder' cannot be used, as a clause for a message (one that names
    // the offending name, in quotes, when it is a name Windows refuses).
    static QString Reason(Refusal refusal, const QString& folder);
    // The longest folder taken, in UTF-16 code units.
    static int MaxChars();
    // 'folder' for a message: a path longer than a slot is shortened in its middle.
    static QString ForDisplay(const QString& folder);
};
