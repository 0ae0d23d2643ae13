#include "NewsViewPlugin.h"

#include "NewsView.h"

#include <QOpenGLContext>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace {
// The web engine hands its frames to Qt through an OpenGL context that every
// context of the program shares. A program that links the engine gets it made
// while the application starts; this plugin is loaded later, so it is made
// here, before the first view.
void PrepareSharedOpenGlContext()
{
    if (!QOpenGLContext::globalShareContext()) QtWebEngineQuick::initialize();
}
}  // namespace

QWidget* CNewsViewPlugin::CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside)
{
    PrepareSharedOpenGlContext();
    return new CNewsView(parent, windowTitle, std::move(openOutside));
}

void CNewsViewPlugin::Navigate(QWidget* view, const QUrl& url)
{
    if (auto* news = qobject_cast<CNewsView*>(view)) news->Navigate(url);
}
