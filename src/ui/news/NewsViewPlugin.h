#pragma once

#include "NewsViewFactory.h"

#include <QObject>

// The plugin's entry: makes CNewsView widgets for the main window.
class CNewsViewPlugin : public QObject, public INewsViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUILLFEN_NEWS_VIEW_FACTORY_IID)
    Q_INTERFACES(INewsViewFactory)
public:
    QWidget* CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside) override;
    void Navigate(QWidget* view, const QUrl& url) override;
};
