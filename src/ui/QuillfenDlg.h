#pragma once

#include "DialogTemplateForm.h"
#include "DownloadController.h"
#include "EngineError.h"
#include "ProfileSettings.h"
#include "TorrentState.h"
#include "TrayNotifyIcon.h"

#include <QDialog>

#include <memory>

class CCompletionSequence;
class IPayloadEngine;
class CWebBrower;
class QAction;

// The program's main window: the news page, the payload's path, the progress
// bar, the status line, the payload digest, the speed box and the four
// command buttons, laid out from the main dialog template at a fixed size.
//
// What the download shows and does is decided by its controller
// (CDownloadController); the dialog's handlers pass the user's actions on to
// it, show what it says and ask the user what it needs asked. After
// OnInitDialog every status snapshot of the engine (one a second) refreshes
// the controls; the first that finds the payload seeding ends the refresh and
// hands over to completion: one file is verified on a worker thread whose
// verdict arrives here by a queued signal; several files count as done at
// once. The download folder on record (szDownloadDir) is the one the engine
// confirmed: a change of folder takes effect when the engine reports the move
// done, and a failed move leaves it as it was. Enter and Esc do nothing;
// closing always asks first.
class CQuillfenDlg : public QDialog {
    Q_OBJECT
public:
    // 'engine' is never null and outlives the dialog.
    CQuillfenDlg(IPayloadEngine* engine, CProfileSettings settings, QWidget* parent = nullptr);
    ~CQuillfenDlg() override;

    // How the initialisation ended; the program runs the dialog only when Ready.
    enum class InitOutcome {
        Ready,           // the payload is added and the refresh runs
        FolderDeclined,  // the first-run folder choice was cancelled: nothing added, nothing stored
        AddFailed,       // the payload torrent could not be added (after a message saying so)
    };
    // Runs the initialisation steps in order.
    InitOutcome OnInitDialog();

    // The control with this template identifier, or null.
    QWidget* GetDlgItem(int id) const;

    // One refresh from the engine's snapshot.
    void RefreshStatus(const PayloadStatus& status);

    // Asks for a folder until one with a path is chosen; false on cancel.
    bool BrowseForDownloadFolder(QString& folder, const QString& title);

    // Handlers of the controls, the tray menu and the window commands.
    void OnCbnSelchangeSpeedLimit();
    void OnBnClickedChangeDir();
    void OnBnClickedOpenDir();
    void OnBnClickedInstall();
    void OnBnClickedSaveTorrent();
    void OnDownloadSucceeded();
    void OnVerifyFailed();
    void OnClose();
    void OnMenuExit();
    void OnMenuShowMainWindow();
    // Minimize: into the notification area where the desktop has one,
    // otherwise an ordinary minimize.
    void OnSysCommandMinimize();
    void ShowAboutBox();

    CTrayNotifyIcon& TrayIcon() { return m_trayIcon; }
    CWebBrower* Browser() const { return m_browser; }
    const CDialogTemplateForm& Form() const { return *m_form; }
    // The About item offered by the dialog's context menu; null when string 101 is empty.
    QAction* AboutAction() const { return m_aboutAction; }
    bool IsRefreshing() const;
    bool IsVerifying() const;

signals:
    // The user confirmed closing; the folder is stored. The application ends
    // the program on it.
    void QuitRequested();

protected:
    // Enter and Esc never end the dialog.
    void accept() override {}
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowStatus(const CDownloadController::StatusView& view);
    void OnTrayCommand(int command);
    void SetItemText(int id, const QString& text);

    IPayloadEngine* m_engine;
    std::unique_ptr<CDownloadController> m_controller;
    CProfileSettings m_settings;
    CWebBrower* m_browser = nullptr;
    std::unique_ptr<CDialogTemplateForm> m_form;
    CTrayNotifyIcon m_trayIcon;
    QAction* m_aboutAction = nullptr;
    std::unique_ptr<CCompletionSequence> m_completion;
};
