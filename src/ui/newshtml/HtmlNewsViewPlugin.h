#pragma once

#include "NewsViewFactory.h"

#include <QObject>

// The litehtml news view's entry: makes CHtmlNewsView widgets for the main
// window. Built into the program (a static plugin), as it needs nothing
// beyond Qt's widgets and network and litehtml.
class CHtmlNewsViewPlugin : public QObject, public INewsViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUILLFEN_NEWS_VIEW_FACTORY_IID)
    Q_INTERFACES(INewsViewFactory)
public:
    QWidget* CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside) override;
    void Navigate(QWidget* view, const QUrl& url) override;
};
