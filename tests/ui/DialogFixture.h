#pragma once

#include "ProfileSettings.h"
#include "ScriptedDesktop.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class CQuillfenDlg;
class CTorrentEngine;
class QLabel;

// One main dialog on a real engine (loopback session), answered by a
// scripted desktop, with a payload that is already complete in the download
// folder so that the engine's check brings it to seeding without any peer.
class CDialogFixture {
public:
    CDialogFixture();
    ~CDialogFixture();

    // A payload of one file of 'size' bytes (sparse when 'sparse') that is not
    // the build's payload, so its digest never matches.
    bool UseOwnPayload(qint64 size, bool sparse = false);
    // The build's own payload (the sample installer) with the built-in torrent.
    bool UseSamplePayload();
    // A torrent of two files in a folder named after the torrent.
    bool UseTwoFilePayload();
    // A torrent file that is not valid bencoding.
    bool UseBrokenTorrent();

    // Makes the dialog; the download folder is stored first unless 'storeFolder' is false.
    CQuillfenDlg* MakeDialog(bool storeFolder = true);
    // Makes the dialog and runs its initialisation.
    CQuillfenDlg* InitDialog();
    // The same, then shows the dialog and waits until it is on the screen.
    CQuillfenDlg* ShowDialog();
    // Waits until the engine reports seeding, with the engine's signals held
    // back (so the dialog sees no status); false after 'timeoutMs'.
    bool WaitForSeedingUnseenByDialog(int timeoutMs = 60000);

    QLabel* Label(int id) const;
    QString LabelText(int id) const;

    QTemporaryDir root;
    QString downloadDir;
    QString payloadName;  // the torrent's name
    QString torrentFile;  // what the dialog adds
    CScriptedDesktop desktop;
    CProfileSettings settings;
    std::unique_ptr<CTorrentEngine> engine;
    std::unique_ptr<CQuillfenDlg> dialog;

private:
    bool WriteTorrent(const QByteArray& torrent);
};
