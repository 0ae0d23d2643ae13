#pragma once

#include "SessionConfig.h"

#include <QString>
#include <QStringList>

#include <functional>

class CSingleInstance;
class CTorrentEngine;
class QWidget;

// The application: start-up in order, the single-instance rule, the payload
// torrent written to the user's private folder, the engine, and the main dialog
// whose life is the program's. The engine lives from the dialog's start to
// its end; its session goes before InitInstance() returns.
class CQuillfenApp {
public:
    struct Environment {
        QString tempDir;          // where "seed.dat" goes: the user's private folder
        QString moduleDir;        // the executable's folder
        QStringList arguments;    // command line without the program name
        QString torrentResource;  // empty: the built-in payload torrent
        QString instanceKey;      // names the single-instance lock; the payload digest
        SessionConfig sessionConfig;  // the engine's session; the build's by default
        // Told of the engine once it is made, and given null once it is gone.
        std::function<void(CTorrentEngine*)> engineLife;
        // Set up by the running instance only, once it knows it is the one:
        // the log file (empty: messages go to stderr only) and Qt's Chinese texts.
        QString logPath;
        bool chineseQtTexts = false;
    };
    static Environment DefaultEnvironment(const QStringList& arguments);

    explicit CQuillfenApp(Environment environment);

    // The process exit codes: an ordinary end (the user closed the program or
    // cancelled the first folder choice, or another instance runs), or a
    // failure at start, after a message saying what failed.
    static constexpr int ExitNormal = 0;
    static constexpr int ExitFailed = 1;

    // Runs the program and returns the process exit code.
    int InitInstance();

    // Writes the payload torrent to the private folder as "seed.dat" (never
    // through a link) and records it in szTorrentFile. Shows a message and
    // returns false on failure, also when the folder is not private.
    bool ExtractPayloadTorrent();

    // What a second start sends, from its command line.
    static struct InstanceMessage MessageForArguments(const QStringList& arguments);
    // Restores, raises and focuses the main window.
    static void ActivateMainWindow(QWidget* window);

private:
    int RunMainDialog(CSingleInstance& instance);
    int RunDialog(CTorrentEngine& engine, CSingleInstance& instance);

    Environment m_env;
};
