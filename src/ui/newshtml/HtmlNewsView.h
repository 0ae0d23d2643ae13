#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QRect>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace litehtml {
class context;
class document;
}  // namespace litehtml

class CHtmlNewsContainer;
class CNewsNavigation;

// The news page drawn by litehtml (HTML and CSS 2 with some of CSS 3, no
// scripts), for builds without a web engine. The page arrives over http or
// https with its style sheets and images, kept in memory only; nothing of it
// runs, and it reads nothing from the computer (CHtmlNewsContainer). Where it
// may go is CNewsNavigation's rule: links within the site in place, others
// to 'openOutside' for the user's browser; while the page cannot be loaded,
// a quiet page of the program's own, headed by the window's title, until the
// retries bring the news back. No context menu.
class CHtmlNewsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using OutsideOpener = std::function<void(const QUrl&)>;

    CHtmlNewsView(QWidget* parent, const QString& title, OutsideOpener openOutside);
    ~CHtmlNewsView() override;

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

    // For tests: the text shown; where the link of that text is, in the
    // viewport (empty when there is none); the images of the page, each as
    // the web address it stands for (empty for anything else) and the size
    // it was given (empty when it had none).
    QString PlainText() const;
    QRect LinkBox(const QString& text) const;
    QList<std::pair<QUrl, QSize>> Images() const;

signals:
    // A page of the site is shown (after Navigate, a link or a retry).
    void pageShown(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources);
    void ShowQuietPage();
    void Show(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources);
    void Layout();
    void ScrollTo(const QString& anchor);
    // Where the document's origin is in the viewport.
    QPoint Origin() const;

    QString m_title;
    CNewsNavigation* m_navigation;
    std::unique_ptr<litehtml::context> m_context;
    std::unique_ptr<CHtmlNewsContainer> m_container;
    std::shared_ptr<litehtml::document> m_document;
    bool m_quietPageShown = false;
};
