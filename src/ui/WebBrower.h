#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

// The news page: a web engine view filling the browser control's area.
// Navigate starts loading and returns; the page loads on its own and nothing
// is reported back (a page that cannot be loaded shows the engine's own
// error page).
class CWebBrower : public QWidget {
    Q_OBJECT
public:
    explicit CWebBrower(QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    // The address last asked for.
    QUrl RequestedUrl() const { return m_requested; }
    QWebEngineView* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* m_view;
    QUrl m_requested;
};
