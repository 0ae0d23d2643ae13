#pragma once

#include "TextNewsMarkup.h"

#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class CTextNewsDocument;
class CTextNewsLoad;
class QNetworkAccessManager;

// The news page as rich text (Qt's own HTML subset: no scripts, no forms,
// no web engine), for builds without one. The page arrives over http or
// https with its style sheets and images, kept in memory only; nothing of it
// runs, and it reads nothing from the computer. Links within the page's site
// (same scheme, host and port as what Navigate asked for) load in place; a
// link out of the site, or into a window of its own, goes to 'openOutside'
// for the user's browser (http and https only; anything else is dropped); a
// download link does nothing. While the page cannot be loaded (no
// connection, no server, an error status) the view shows a quiet page of
// the program's own, headed by the window's title, and tries again every
// retry interval until the news is back; one warning per outage goes to the
// log. No context menu.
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
    QUrl Url() const { return m_shown; }
    QUrl Home() const { return m_home; }
    bool QuietPageShown() const { return m_quietPageShown; }
    // A load is under way (the first page, a link, a retry).
    bool Loading() const { return m_load != nullptr; }
    // The page's own document, for tests; null while none is shown.
    CTextNewsDocument* NewsDocument() const { return m_document; }

signals:
    // A page of the site is shown (after Navigate, a link or a retry).
    void pageShown(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load(const QUrl& url);
    void OnLoadFinished();
    void ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources);
    void ShowQuietPage();
    void Show(QTextDocument* document);
    void CentreQuietPage();
    void OnLinkClicked(const QUrl& link);
    bool IsOnHomeSite(const QUrl& url) const;
    void OpenOutside(const QUrl& url);

    QString m_title;
    OutsideOpener m_openOutside;
    QNetworkAccessManager* m_network;
    CTextNewsLoad* m_load = nullptr;
    CTextNewsDocument* m_document = nullptr;
    QUrl m_home;
    QUrl m_shown;
    TextNewsMarkup::OutOfPlaceLinks m_outOfPlace;
    QTimer m_retry;
    bool m_out = false;
    bool m_quietPageShown = false;
};
