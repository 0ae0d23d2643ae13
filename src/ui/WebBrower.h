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
//
// Starting the web engine takes most of a second. With ViewCreation::AfterFirstPaint
// the control is an empty area until the window holding it has been painted
// once; the engine, its view and page are made just after that, and an
// address asked for before then is loaded at that moment (once).
class CWebBrower : public QWidget {
    Q_OBJECT
public:
    enum class ViewCreation { Now, AfterFirstPaint };
    explicit CWebBrower(QWidget* parent = nullptr, ViewCreation creation = ViewCreation::Now);
    ~CWebBrower() override;

    void Navigate(const QUrl& url);
    // The address last asked for.
    QUrl RequestedUrl() const { return m_requested; }
    // Null until the view is made.
    QWebEngineView* View() const { return m_view; }
    CNewsPage* Page() const { return m_page; }

signals:
    // The view and its page exist now (emitted once).
    void viewCreated();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateView();

    QWebEngineProfile* m_profile = nullptr;
    CNewsPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    QUrl m_requested;
    bool m_viewScheduled = false;
};
