#pragma once

#include "Result.h"

#include <QString>

// The checks a download folder passes before the payload is saved into it:
// a stored folder at start-up and a folder chosen in the first-run picker.
// A folder that does not exist yet is created; a relative path is refused,
// since it would put the payload wherever the program happens to start.
class CDownloadFolder {
public:
    enum class Refusal { TooLong, NotAbsolute, NotAFolder, CannotCreate, NotWritable };

    // Checks 'folder', creating it (with its parents) when it does not exist.
    static Result<void, Refusal> Prepare(const QString& folder);

    // Why the folder cannot be used, as a clause for a message.
    static QString Reason(Refusal refusal);
    // 'folder' for a message: a path longer than a slot is shortened in its middle.
    static QString ForDisplay(const QString& folder);
};
