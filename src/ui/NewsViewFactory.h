#pragma once

#include <QtPlugin>

#include <functional>

class QString;
class QUrl;
class QWidget;

// Makes the news view. The view and the web engine behind it live in a plugin
// of their own (quillfen-news), loaded once the main window has been painted:
// the engine's libraries, and the OpenGL set-up they bring with them, are no
// part of the program's start.
class INewsViewFactory {
public:
    using OutsideOpener = std::function<void(const QUrl&)>;

    virtual ~INewsViewFactory() = default;
    // A view of the news page, owned by 'parent'. A link the user follows out
    // of the page (an http or https address) is handed to 'openOutside'.
    // 'windowTitle' heads the view's own page, shown while the news page
    // cannot be loaded.
    virtual QWidget* CreateNewsView(QWidget* parent, const QString& windowTitle, OutsideOpener openOutside) = 0;
    // Loads 'url' as the page's home in a view this factory made.
    virtual void Navigate(QWidget* view, const QUrl& url) = 0;
};

#define QUILLFEN_NEWS_VIEW_FACTORY_IID "net.orvanel.quillfen.NewsViewFactory/2"
Q_DECLARE_INTERFACE(INewsViewFactory, QUILLFEN_NEWS_VIEW_FACTORY_IID)
