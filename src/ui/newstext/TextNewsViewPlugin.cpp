#include "TextNewsViewPlugin.h"

#include "TextNewsView.h"

QWidget* CTextNewsViewPlugin::CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside)
{
    return new CTextNewsView(parent, windowTitle, std::move(openOutside));
}

void CTextNewsViewPlugin::Navigate(QWidget* view, const QUrl& url)
{
    if (auto* news = qobject_cast<CTextNewsView*>(view)) news->Navigate(url);
}
