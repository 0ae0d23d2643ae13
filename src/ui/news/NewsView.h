#pragma once

#include "NewsPage.h"

#include <QWidget>

#include <chrono>

class CNewsOutage;
class QWebEngineProfile;
class QWebEngineView;

// The news page in a web engine view that fills this widget, on a page that
// keeps the untrusted page in bounds (CNewsPage) and a private profile that
// keeps nothing on disk. Navigate starts loading and returns; the page loads
// on its own and nothing is reported back. While the page cannot be loaded the
// view shows a quiet page of the program's own, headed by the window's title,
// and tries again now and then (CNewsOutage). The view offers no context menu.
class CNewsView : public QWidget {
    Q_OBJECT
public:
    // 'title' is the main window's, for the quiet page.
    CNewsView(QWidget* parent, const QString& title, CNewsPage::OutsideOpener openOutside);
    ~CNewsView() override;

    void Navigate(const QUrl& url);
    // How long the view waits between tries while the page cannot be loaded
    // (30 seconds unless set).
    void SetRetryInterval(std::chrono::milliseconds interval);
    CNewsPage* Page() const { return m_page; }
    QWebEngineView* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineProfile* m_profile = nullptr;
    CNewsPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    CNewsOutage* m_outage = nullptr;
};
