/*
 * Runs the main download window and joins the user's actions to the engine. OnInitDialog must
 * follow the constructor: it settles the folder, adds the payload and starts the refresh. From
 * then on status snapshots pass through the controller and come back as signals that fill the
 * controls, and completionDue hands over to the completion sequence, which enables the install
 * button. The download folder is read from the application paths when it is needed, so the
 * install, open and exit steps see a finished move. Closing, by the window or the tray menu, goes
 * through the one question in OnClose.
 */
#include "QuillfenDlg.h"

#include "AboutDlg.h"
#include "AppPaths.h"
#include "Desktop.h"
#include "CompletionSequence.h"
#include "FolderChoice.h"
#include "Identity.h"
#include "InstallerLaunch.h"
#include "PayloadTorrentResource.h"
#include "ResourceIds.h"
#include "SpeedLimits.h"
#include "PayloadEngine.h"
#include "WebBrower.h"
#include "Utf8Text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

using namespace ResourceId;

namespace {

const char8_t kExitQuestion[] = u8"你确定需要退出下载吗？";
const char8_t kTorrentSaved[] =
    u8"种子文件保存完毕，您可以使用uTorrent、BitComet等BT下载工具打开此文件进行下载。";
const char8_t kTorrentSaveFailed[] =
    u8"种子文件保存失败：\n%1\n请确认该位置可以写入、磁盘空间足够，并且该文件没有被其他程序占用。";
const char8_t kAddTorrentFailed[] = u8"下载任务添加失败，程序将退出。\n%1";

CDesktop* Desk() { return CDesktop::Current(); }
}  // namespace

CQuillfenDlg::CQuillfenDlg(IPayloadEngine* engine, CProfileSettings settings, QWidget* parent)
    // A thin dialog frame on Windows, not a sizing border (other platforms ignore the hint).
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_engine(engine),
      m_controller(std::make_unique<CDownloadController>(m_engine)),
      m_settings(std::move(settings)),
      m_trayIcon(this)
{
    const ProgramResources::DialogTemplate& dialogTemplate = ProgramResources::MainDialog();
    setWindowTitle(dialogTemplate.caption);
    // While the form is being built m_form is still null, so GetDlgItem finds nothing until this
    // statement is done; the connections to controls therefore come after it.
    m_form = std::make_unique<CDialogTemplateForm>(
        this, dialogTemplate, [this](const ProgramResources::DialogControl& control, QWidget* dialog) -> QWidget* {
            if (control.id != IDC_EXPLORER) return nullptr;
            // The window shows without waiting for the web engine to start.
            m_browser = new CWebBrower(dialog, CWebBrower::ViewCreation::AfterFirstPaint);
            return m_browser;
        });
    setSizeGripEnabled(false);

    connect(m_controller.get(), &CDownloadController::statusShown, this, &CQuillfenDlg::ShowStatus);
    connect(m_controller.get(), &CDownloadController::locationShown, this,
            [this](const QString& location) { SetItemText(IDC_LOCATION, location); });
    connect(m_controller.get(), &CDownloadController::moveFailed, this, [this](const QString& message) {
        Desk()->MessageBox(this, message, CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
    });
    // m_completion is created further down; the lambda reads it only when the signal arrives, and
    // the refresh that leads there starts in OnInitDialog.
    connect(m_controller.get(), &CDownloadController::completionDue, this,
            [this](int numFiles, const QString& payloadPath) {
                m_completion->Start(numFiles, payloadPath, Identity::PayloadDigest());
            });

    // A control that is absent or not a push button is left unconnected, without an error.
    auto connectButton = [this](int id, void (CQuillfenDlg::*handler)()) {
        if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id))) {
            connect(button, &QPushButton::clicked, this, handler);
        }
    };
    connectButton(IDC_INSTALL, &CQuillfenDlg::OnBnClickedInstall);
    connectButton(IDC_CHANGE_DIR, &CQuillfenDlg::OnBnClickedChangeDir);
    connectButton(IDC_OPEN_DIR, &CQuillfenDlg::OnBnClickedOpenDir);
    connectButton(IDC_SAVE_TORRENT, &CQuillfenDlg::OnBnClickedSaveTorrent);
    if (auto* speed = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEED_LIMIT))) {
        // Only a user's pick counts; a selection made by the program applies nothing.
        connect(speed, &QComboBox::activated, this, &CQuillfenDlg::OnCbnSelchangeSpeedLimit);
    }
    connect(&m_trayIcon, &CTrayNotifyIcon::Command, this, &CQuillfenDlg::OnTrayCommand);

    m_completion = std::make_unique<CCompletionSequence>(this);
    connect(m_completion.get(), &CCompletionSequence::statusText, this,
            [this](const QString& text) { SetItemText(IDC_INFO, text); });
    connect(m_completion.get(), &CCompletionSequence::installOffered, this, [this] {
        if (QWidget* install = GetDlgItem(IDC_INSTALL)) install->setEnabled(true);
    });
    connect(m_completion.get(), &CCompletionSequence::installRequested, this, &CQuillfenDlg::OnBnClickedInstall);
}

CQuillfenDlg::~CQuillfenDlg()
{
    // Stopped first, so that no further snapshot can hand over to the completion sequence while it
    // is being destroyed.
    m_controller->StopRefreshing();
    // A verification still running is stopped and waited for; its verdict never arrives.
    m_completion.reset();
}

// Prepares the window for use and reports how far it got. Only Ready means that the payload was
// added and the refresh runs; a declined folder returns without a message of its own, a failed add
// after one. Both leave before the speed box is filled.
CQuillfenDlg::InitOutcome CQuillfenDlg::OnInitDialog()
{
    // The About item: where the window menu cannot be extended, the dialog's
    // own context menu offers it.
    const QString aboutText = ProgramResources::LoadString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty() && !m_aboutAction) {
        m_aboutAction = new QAction(aboutText, this);
        connect(m_aboutAction, &QAction::triggered, this, &CQuillfenDlg::ShowAboutBox);
    }

    // The program's icon as the application already carries it (its eight
    // drawings are read once); made here where the application has none.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = ProgramResources::ProgramIcon();
    setWindowIcon(icon);
    m_trayIcon.Create(IDR_TRAYMENU, Identity::WindowTitle(), icon, ProgramResources::TrayMenu(), true);

    SetItemText(IDC_MD5, Identity::PayloadDigest());
    if (auto* progress = qobject_cast<QProgressBar*>(GetDlgItem(IDC_PROGRESS))) progress->setRange(0, 100);
    setWindowTitle(Identity::WindowTitle());
    if (m_browser) m_browser->Navigate(QUrl(Identity::NewsUrl()));

    // The payload goes only into a folder that can take it.
    const std::optional<QString> chosen = CFolderChoice(this).ForStart(m_settings.ReadDownloadDir());
    if (!chosen) return InitOutcome::FolderDeclined;

    // Stays off until installOffered arrives.
    if (QWidget* install = GetDlgItem(IDC_INSTALL)) install->setEnabled(false);

    // AddPayload answers with the reason for a failure, so an empty string is success.
    const QString failure = m_controller->AddPayload(GetAppPaths()->read(CAppPaths::szTorrentFile), *chosen);
    if (!failure.isEmpty()) {
        Desk()->MessageBox(this, Utf8(kAddTorrentFailed).arg(failure), CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
        return InitOutcome::AddFailed;
    }

    if (auto* speed = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEED_LIMIT))) {
        speed->clear();
        speed->addItems(SpeedBoxTexts());
        speed->setMaxVisibleItems(speed->count());
        // Selecting from code does not emit activated, so position 0 is shown here without any
        // rate being sent to the controller.
        speed->setCurrentIndex(0);
    }

    m_controller->StartRefreshing();
    return InitOutcome::Ready;
}

QWidget* CQuillfenDlg::GetDlgItem(int id) const { return m_form ? m_form->Item(id) : nullptr; }

// Sets the text of a label or a line edit. An unknown id or another kind of control is passed
// over, since qobject_cast gives null for both.
void CQuillfenDlg::SetItemText(int id, const QString& text)
{
    QWidget* item = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(item)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        edit->setText(text);
        // Setting the text leaves the cursor at its end; back at 0, a path longer than the field
        // shows its beginning.
        edit->setCursorPosition(0);
    }
}

void CQuillfenDlg::RefreshStatus(const PayloadStatus& status) { m_controller->OnStatus(status); }

void CQuillfenDlg::ShowStatus(const CDownloadController::StatusView& view)
{
    SetItemText(IDC_LOCATION, view.location);
    SetItemText(IDC_INFO, view.statusLine);
    if (auto* progress = qobject_cast<QProgressBar*>(GetDlgItem(IDC_PROGRESS))) progress->setValue(view.percent);
}

bool CQuillfenDlg::IsRefreshing() const { return m_controller->IsRefreshing(); }

bool CQuillfenDlg::IsVerifying() const { return m_completion && m_completion->IsVerifying(); }

void CQuillfenDlg::OnDownloadSucceeded() { m_completion->Succeed(); }

void CQuillfenDlg::OnVerifyFailed() { m_completion->Fail(); }

void CQuillfenDlg::OnBnClickedInstall()
{
    const CAppPaths* paths = GetAppPaths();
    // Folder and payload name are read at the click, not kept from the start, so a move reported
    // done in between is taken into account.
    const InstallerLaunch launch =
        MakeInstallerLaunch(m_engine->GetNumFiles(), paths->read(CAppPaths::szDownloadDir),
                            paths->read(CAppPaths::szPayloadName), Identity::InstallerName());
    LaunchInstaller(launch);  // a failed start shows nothing
}

void CQuillfenDlg::OnCbnSelchangeSpeedLimit()
{
    auto* speed = qobject_cast<QComboBox*>(GetDlgItem(IDC_SPEED_LIMIT));
    if (!speed) return;
    m_controller->OnSpeedPosition(speed->currentIndex());
}

bool CQuillfenDlg::BrowseForDownloadFolder(QString& folder, const QString& title)
{
    return CFolderChoice::Browse(folder, title);
}

// Changes the folder in steps, each of which can end it: the pick, the usability check, the
// controller's plan, the user's yes. Usable may already have made the folder, so a new one can
// remain after a no.
void CQuillfenDlg::OnBnClickedChangeDir()
{
    QString folder;
    if (!BrowseForDownloadFolder(folder, CFolderChoice::Prompt())) return;
    // A folder that cannot take the payload, or that holds a file of its name
    // already, is refused before anything moves: the move never replaces a file.
    if (!CFolderChoice(this).Usable(folder)) return;
    const CDownloadController::FolderStep step = m_controller->PlanFolderChange(folder);
    if (step.kind == CDownloadController::FolderStep::Kind::Refuse) {
        Desk()->MessageBox(this, step.text, CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
        return;
    }
    if (Desk()->MessageBox(this, step.text, CDesktop::Buttons::OkCancel, CDesktop::Icon::Question) !=
        CDesktop::Answer::Ok) {
        return;
    }
    // Only asks for the move. The shown path changes with locationShown, and a failure comes back
    // as moveFailed.
    m_controller->MoveInto(folder);
}

void CQuillfenDlg::OnBnClickedOpenDir() { Desk()->OpenFolder(GetAppPaths()->read(CAppPaths::szDownloadDir)); }

void CQuillfenDlg::OnBnClickedSaveTorrent()
{
    const std::optional<QString> target =
        Desk()->PickSaveFile(this, QStringLiteral("seed.torrent"), QStringLiteral("torrent"));
    if (!target) return;
    const auto torrent = PayloadTorrentResource::Read();
    if (!torrent) {
        Desk()->MessageBox(this, PayloadTorrentResource::MessageFor(torrent.Reason()), CDesktop::Buttons::Ok,
                           CDesktop::Icon::Stop);
        return;
    }
    const auto written = PayloadTorrentResource::WriteFile(*target, torrent.Value());
    if (!written) {
        // The technical reason goes to the log only; the message box names just the path.
        qWarning("saving the torrent as %s failed: %s", qPrintable(*target), qPrintable(written.Reason()));
        Desk()->MessageBox(this, Utf8(kTorrentSaveFailed).arg(QDir::toNativeSeparators(*target)),
                           CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
        return;
    }
    Desk()->MessageBox(this, Utf8(kTorrentSaved), CDesktop::Buttons::Ok, CDesktop::Icon::Information);
}

// Asks, then ends the dialog in a fixed order: the folder on record is stored for the next start,
// the refresh is stopped, and QuitRequested goes out before the window is dismissed.
void CQuillfenDlg::OnClose()
{
    if (Desk()->MessageBox(this, Utf8(kExitQuestion), CDesktop::Buttons::OkCancel, CDesktop::Icon::Question) !=
        CDesktop::Answer::Ok) {
        return;  // nothing changes: a hidden window stays hidden
    }
    m_settings.WriteDownloadDir(GetAppPaths()->read(CAppPaths::szDownloadDir));
    m_controller->StopRefreshing();
    emit QuitRequested();  // the application decides what ending means
    // Ends the dialog's own modal loop when it runs under exec().
    done(QDialog::Rejected);
}

void CQuillfenDlg::OnMenuExit() { OnClose(); }

void CQuillfenDlg::OnMenuShowMainWindow()
{
    // Clears just the minimized bit, so that show() brings the window up instead of leaving it
    // minimized; other states such as maximized are kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_trayIcon.Hide();
}

void CQuillfenDlg::OnSysCommandMinimize()
{
    if (!m_trayIcon.IsAvailable()) {
        // No notification area to come back from: an ordinary minimize.
        if (!isMinimized()) showMinimized();
        return;
    }
    // The icon is shown before the window is hidden, so there is a way back by the time it
    // disappears. Clearing the minimized bit can send another state change, which changeEvent
    // passes over because isMinimized() is then false.
    m_trayIcon.Show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

void CQuillfenDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

void CQuillfenDlg::OnTrayCommand(int command)
{
    if (command == ID_MENU_SHOW_MAIN_WINDOW) {
        OnMenuShowMainWindow();
    } else if (command == ID_MENU_EXIT) {
        OnMenuExit();
    }
}

void CQuillfenDlg::closeEvent(QCloseEvent* event)
{
    // The close button and Alt+F4 ask first; the window itself never just closes.
    event->ignore();
    // Ignoring the event keeps the window when the user answers no; after a yes OnClose ends the
    // dialog itself through done().
    OnClose();
}

void CQuillfenDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The call below is queued, so the window is hidden from the event loop and not in the middle
    // of its own state change.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && m_trayIcon.IsAvailable()) {
        // Hidden, not minimized: the tray icon brings it back.
        QMetaObject::invokeMethod(this, &CQuillfenDlg::OnSysCommandMinimize, Qt::QueuedConnection);
    }
}

void CQuillfenDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // There is no action before OnInitDialog, or when its text is empty; then no menu opens.
    if (!m_aboutAction) return;
    QMenu menu(this);
    // The dialog owns the action, so it outlives this local menu and can be added again next time.
    menu.addAction(m_aboutAction);
    menu.exec(event->globalPos());
}
