/*
 * Makes the litehtml view behind a plain QWidget pointer and passes addresses to it; another
 * widget, or null, is ignored.
 */
#include "HtmlNewsViewPlugin.h"

#include "HtmlNewsView.h"

QWidget* CHtmlNewsViewPlugin::CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside)
{
    return new CHtmlNewsView(parent, windowTitle, std::move(openOutside));
}

void CHtmlNewsViewPlugin::Navigate(QWidget* view, const QUrl& url)
{
    if (auto* news = qobject_cast<CHtmlNewsView*>(view)) news->Navigate(url);
}
