#pragma once

#include "NewsPage.h"

#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The news page in a web engine view that fills this widget, on a page that
// keeps the untrusted page in bounds (CNewsPage) and a private profile that
// keeps nothing on disk. Navigate starts loading and returns; the page loads
// on its own and nothing is reported back (a page that cannot be loaded shows
// the engine's own error page). The view offers no context menu.
class CNewsView : public QWidget {
    Q_OBJECT
public:
    CNewsView(QWidget* parent, CNewsPage::OutsideOpener openOutside);
    ~CNewsView() override;

    void Navigate(const QUrl& url);
    CNewsPage* Page() const { return m_page; }
    QWebEngineView* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineProfile* m_profile = nullptr;
    CNewsPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
};
