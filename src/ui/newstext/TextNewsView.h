#pragma once

#include <QHash>
#include <QTextBrowser>
#include <QUrl>

#include <chrono>
#include <functional>

class CNewsNavigation;
class CTextNewsDocument;

// The news page as rich text (Qt's own HTML subset: no scripts, no forms,
// no web engine), for builds without one. The page arrives over http or
// https with its style sheets and images, kept in memory only; nothing of it
// runs, and it reads nothing from the computer (CTextNewsDocument). Where it
// may go is CNewsNavigation's rule: links within the site in place, others
// to 'openOutside' for the user's browser; while the page cannot be loaded,
// a quiet page of the program's own, headed by the window's title, until the
// retries bring the news back. No context menu.
class CTextNewsView : public QTextBrowser {
    Q_OBJECT
public:
    using OutsideOpener = std::function<void(const QUrl&)>;

    CTextNewsView(QWidget* parent, const QString& title, OutsideOpener openOutside);
    ~CTextNewsView() override;

    // Loads 'url' as the page's home.
    void Navigate(const QUrl& url);
    // How long the view waits between tries while the page cannot be loaded
    // (30 seconds unless set).
    void SetRetryInterval(std::chrono::milliseconds interval);
    // The page shown (after the server's redirections); empty while the quiet
    // page is shown or before the first page came.
    QUrl Url() const;
    bool QuietPageShown() const { return m_quietPageShown; }
    // A load is under way (the first page, a link, a retry).
    bool Loading() const;
    // The page's own document, for tests; null while none is shown.
    CTextNewsDocument* NewsDocument() const { return m_document; }

signals:
    // A page of the site is shown (after Navigate, a link or a retry).
    void pageShown(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources);
    void ShowQuietPage();
    void Show(QTextDocument* document);
    void CentreQuietPage();

    QString m_title;
    CNewsNavigation* m_navigation;
    CTextNewsDocument* m_document = nullptr;
    bool m_quietPageShown = false;
};
