#pragma once

#include <QString>

// The program's one log: every message of Qt's logging (the engine's
// "quillfen.engine" category among them) also goes, with its time and
// category, to a file in the user's private data folder. The file is kept
// small: past MaxBytes it is renamed to "<name>.1" (replacing the older one)
// and a new one begun. Detail is raised with QT_LOGGING_RULES, for example
// QT_LOGGING_RULES="quillfen.*.debug=true".
class CLogFile {
public:
    static constexpr qint64 MaxBytes = 1 << 20;

    // Starts writing to 'path' (its folder is made, private to the user);
    // false when the file cannot be opened (messages then go to stderr only).
    static bool Install(const QString& path);
    // Stops writing to the file; messages go to stderr only.
    static void Uninstall();

    // Where the program writes its log: "quillfen.log" in the user's data folder.
    static QString DefaultPath();
};
