#include "WebBrower.h"

#include "Desktop.h"
#include "Identity.h"
#include "NewsViewFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPluginLoader>
#include <QResizeEvent>
#include <QTimer>

#include <atomic>

Q_LOGGING_CATEGORY(lcNews, "quillfen.news")

namespace {
const char kPluginName[] = "quillfen-news";

QStringList& PluginFolderOverride()
{
    static QStringList folders;
    return folders;
}

// Starting the web engine after the application exists, as the plugin does,
// is supported; Qt and the engine warn about it all the same. While the
// plugin loads and makes its first view, these warnings are dropped and every
// other message goes on to the program's log.
constexpr const char* kLateStartWarnings[] = {
    "Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created",
    "Qt WebEngine seems to be initialized from a plugin",
    "QtWebEngineQuick::initialize() called with QCoreApplication object already created",
};
std::atomic<QtMessageHandler> g_logHandler{nullptr};

void DropLateStartWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    for (const char* warning : kLateStartWarnings) {
        if (message.startsWith(QLatin1String(warning))) return;
    }
    g_logHandler.load()(type, context, message);
}

class CLateStartQuiet {
public:
    CLateStartQuiet() { g_logHandler = qInstallMessageHandler(&DropLateStartWarnings); }
    ~CLateStartQuiet() { qInstallMessageHandler(g_logHandler.load()); }
    CLateStartQuiet(const CLateStartQuiet&) = delete;
    CLateStartQuiet& operator=(const CLateStartQuiet&) = delete;
};

// The plugin's factory; null when it cannot be found or loaded. Once loaded,
// the plugin stays for the program's life (Qt hands out the same instance).
INewsViewFactory* LoadFactory()
{
    // A view built into the program (the text view) comes first.
    const QObjectList builtIn = QPluginLoader::staticInstances();
    for (QObject* instance : builtIn) {
        if (auto* factory = qobject_cast<INewsViewFactory*>(instance)) return factory;
    }
    // The web engine's libraries come with the plugin; they want contexts
    // that share their OpenGL objects.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QStringList folders = CWebBrower::PluginFolders();
    for (const QString& folder : folders) {
        QPluginLoader loader(QDir(folder).filePath(QLatin1String(kPluginName)));
        if (!QFileInfo::exists(loader.fileName())) continue;
        auto* factory = qobject_cast<INewsViewFactory*>(loader.instance());
        if (!factory) qCWarning(lcNews) << "cannot load the news view:" << loader.errorString();
        return factory;
    }
    qCWarning(lcNews) << "the news view is not installed; looked in" << folders;
    return nullptr;
}
}  // namespace

CWebBrower::CWebBrower(QWidget* parent, ViewCreation creation) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    if (creation == ViewCreation::Now) CreateView();
}

CWebBrower::~CWebBrower() = default;

QStringList CWebBrower::PluginFolders()
{
    if (!PluginFolderOverride().isEmpty()) return PluginFolderOverride();
    const QDir program(QCoreApplication::applicationDirPath());
    return {program.absolutePath(), QDir::cleanPath(program.filePath(QStringLiteral(QUILLFEN_NEWS_PLUGIN_RELATIVE_DIR)))};
}

void CWebBrower::SetPluginFolders(const QStringList& folders) { PluginFolderOverride() = folders; }

void CWebBrower::Navigate(const QUrl& url)
{
    m_requested = url;
    if (m_view) m_factory->Navigate(m_view, url);
}

void CWebBrower::CreateView()
{
    if (m_viewTried) return;
    m_viewTried = true;
    {
        CLateStartQuiet quiet;
        m_factory = LoadFactory();
        if (!m_factory) return;
        m_view = m_factory->CreateNewsView(this, Identity::WindowTitle(), [](const QUrl& url) {
            if (CDesktop* desktop = CDesktop::Current()) desktop->OpenUrl(url);
        });
    }
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    m_view->show();
    if (!m_requested.isEmpty()) m_factory->Navigate(m_view, m_requested);
    emit viewCreated();
}

void CWebBrower::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // This paint is part of the window's first frame: the view is made once
    // that frame is out, from the event loop.
    if (!m_viewTried && !m_viewScheduled) {
        m_viewScheduled = true;
        QTimer::singleShot(0, this, &CWebBrower::CreateView);
    }
}

void CWebBrower::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view) m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}
