#include "QuillfenApp.h"

#include "AfterFirstPaint.h"
#include "AppPaths.h"
#include "Desktop.h"
#include "Identity.h"
#include "InstanceMessage.h"
#include "LogFile.h"
#include "PayloadTorrentResource.h"
#include "PrivateFolder.h"
#include "ProgramSession.h"
#include "ProfileSettings.h"
#include "QuillfenDlg.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "TorrentEngine.h"
#include "Utf8Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <memory>

namespace {
// The engine starts this long after the window's first frame: the window
// manager and the desktop take the new window in, and the news view starts,
// before the check at start reads the payload on every processor.
constexpr int kEngineStartAfterFirstPaintMs = 250;
}  // namespace

CQuillfenApp::Environment CQuillfenApp::DefaultEnvironment(const QStringList& arguments)
{
    Environment environment;
    environment.tempDir = PrivateFolder::Locate();
    environment.moduleDir = QCoreApplication::applicationDirPath();
    environment.arguments = arguments;
    environment.instanceKey = Identity::PayloadDigest();
    environment.sessionConfig = ProgramSessionConfig();
    environment.logPath = CLogFile::DefaultPath();
    environment.chineseQtTexts = true;
    return environment;
}

CQuillfenApp::CQuillfenApp(Environment environment) : m_env(std::move(environment)) {}

InstanceMessage CQuillfenApp::MessageForArguments(const QStringList& arguments)
{
    // Switches begin with '-' (and '/' on Windows); the first other argument
    // is a file. A print switch makes it no "open" request.
    QString file;
    bool print = false;
    for (const QString& argument : arguments) {
        bool isSwitch = argument.startsWith(QLatin1Char('-'));
#ifdef Q_OS_WIN
        isSwitch = isSwitch || argument.startsWith(QLatin1Char('/'));
#endif
        if (isSwitch) {
            const QString name = argument.mid(1).toLower();
            print = print || name == QLatin1String("p") || name == QLatin1String("pt");
        } else if (file.isEmpty()) {
            file = argument;
        }
    }
    if (!file.isEmpty() && !print) return InstanceMessage::Open(file);
    return InstanceMessage::Activate();
}

void CQuillfenApp::ActivateMainWindow(QWidget* window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

bool CQuillfenApp::ExtractPayloadTorrent()
{
    CDesktop* desktop = CDesktop::Current();
    const auto torrent = PayloadTorrentResource::Read(m_env.torrentResource);
    if (!torrent) {
        desktop->MessageBox(nullptr, PayloadTorrentResource::MessageFor(torrent.Reason()), CDesktop::Buttons::Ok,
                            CDesktop::Icon::Stop);
        return false;
    }
    const QString path = CombinePath(m_env.tempDir, Identity::ExtractedTorrentName());
    const auto written = PrivateFolder::WriteFile(m_env.tempDir, Identity::ExtractedTorrentName(), torrent.Value());
    if (!written) {
        qWarning("writing %s failed: %s", qPrintable(path), qPrintable(written.Reason()));
        desktop->MessageBox(nullptr,
                            Utf8(u8"无法写入种子文件：%1\n请确认该目录存在、只属于当前用户并且可以写入。")
                                .arg(QDir::toNativeSeparators(path)),
                            CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
        return false;
    }
    if (!GetAppPaths()->write(CAppPaths::szTorrentFile, path)) {
        desktop->MessageBox(nullptr, Utf8(u8"临时目录的路径太长：%1").arg(QDir::toNativeSeparators(path)),
                            CDesktop::Buttons::Ok, CDesktop::Icon::Stop);
        return false;
    }
    return true;
}

int CQuillfenApp::InitInstance()
{
    CSingleInstance instance(m_env.instanceKey);
    if (!instance.Claim()) {
        // Another instance runs: hand it our request and end, having touched
        // nothing of its own (its log, its files). When it has no window yet
        // (or any more) nobody answers and we end all the same.
        instance.Send(MessageForArguments(m_env.arguments));
        return ExitNormal;
    }
    if (m_env.chineseQtTexts) CQtTranslations::InstallChinese(QCoreApplication::instance());
    if (!m_env.logPath.isEmpty()) CLogFile::Install(m_env.logPath);  // without it, messages go to stderr only

    CAppPaths* paths = GetAppPaths();
    paths->clear();
    paths->write(CAppPaths::szTempDir, m_env.tempDir);
    paths->write(CAppPaths::szModuleDir, m_env.moduleDir);
    if (!ExtractPayloadTorrent()) return ExitFailed;

    return RunMainDialog(instance);
}

int CQuillfenApp::RunMainDialog(CSingleInstance& instance)
{
    // The library's session is made on a thread of its own from here on,
    // while the window is built; the engine starts once the window is on the
    // screen, and the check at start of the payload waits for that.
    auto engine = std::make_unique<CTorrentEngine>(m_env.sessionConfig);
    engine->SetCheckWaitsForStart(true);
    if (m_env.engineLife) m_env.engineLife(engine.get());
    const int code = RunDialog(*engine, instance);
    engine.reset();  // the session ends here, after the dialog and before start-up returns
    if (m_env.engineLife) m_env.engineLife(nullptr);
    return code;
}

int CQuillfenApp::RunDialog(CTorrentEngine& engine, CSingleInstance& instance)
{
    CQuillfenDlg dialog(&engine, CProfileSettings());
    QObject::connect(&dialog, &CQuillfenDlg::QuitRequested, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    bool running = false;
    // A second start's "open FILE" is ignored; "activate" is answered only once
    // the main window is up and carries its title.
    QObject::connect(&instance, &CSingleInstance::activateRequested, &dialog, [&dialog, &running] {
        if (running && dialog.windowTitle() == Identity::WindowTitle()) ActivateMainWindow(&dialog);
    });
    // A cancelled first-run folder choice is an ordinary end; a payload that
    // cannot be added is a failure (after its message).
    switch (dialog.OnInitDialog()) {
    case CQuillfenDlg::InitOutcome::Ready: break;
    case CQuillfenDlg::InitOutcome::FolderDeclined: return ExitNormal;
    case CQuillfenDlg::InitOutcome::AddFailed: return ExitFailed;
    }
    running = true;
    dialog.show();
    // Start() returns at once: nothing waits for the listening outcome (with
    // the whole range taken the session still listens on a port of the
    // system's choice, and finds its peers through it).
    CAfterFirstPaint::Run(&dialog, kEngineStartAfterFirstPaintMs, [&engine] { engine.Start(); });
    return QCoreApplication::exec();
}
