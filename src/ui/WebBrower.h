#pragma once

#include <QUrl>
#include <QWidget>

class CNewsPage;
class QWebEngineProfile;
class QWebEngineView;

// The news page: a web engine view filling the browser control's area, on a
// page of its own that keeps the untrusted page in bounds (CNewsPage) and a
// private profile that keeps nothing on disk. Navigate starts loading and
// returns; the page loads on its own and nothing is reported back (a page
// that cannot be loaded shows the engine's own error page). The view offers
// no context menu.
class CWebBrower : public QWidget {
    Q_OBJECT
public:
    explicit CWebBrower(QWidget* parent = nullptr);
    ~CWebBrower() override;

    void Navigate(const QUrl& url);
    // The address last asked for.
    QUrl RequestedUrl() const { return m_requested; }
    QWebEngineView* View() const { return m_view; }
    CNewsPage* Page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineProfile* m_profile;
    CNewsPage* m_page;
    QWebEngineView* m_view;
    QUrl m_requested;
};
