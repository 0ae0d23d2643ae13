#pragma once

#include "TextNewsLoad.h"
#include "TextNewsMarkup.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// Where a news view that draws pages itself is, and where it may go: the
// home page (what Navigate asked for) and the page shown, one load at a time
// (CTextNewsLoad), the rule for the links the user follows, and the outage.
// Links within the home page's site (same scheme, host and port) load in
// place; a link out of the site, or into a window of its own, goes to
// 'openOutside' for the user's browser (http and https only; anything else
// is dropped); a download link, or a link to something that is no page, does
// nothing. While the page cannot be loaded (no connection, no server, an
// error status) the view is told to show its quiet page, and the home page is
// tried again every retry interval until it comes; one warning per outage
// goes to the log.
class CNewsNavigation : public QObject {
    Q_OBJECT
public:
    using OutsideOpener = std::function<void(const QUrl&)>;

    CNewsNavigation(OutsideOpener openOutside, CTextNewsLoad::Discovery discovery, QObject* parent = nullptr);
    ~CNewsNavigation() override;

    void Navigate(const QUrl& url);
    // 30 seconds unless set.
    void SetRetryInterval(std::chrono::milliseconds interval);
    // A link of the page shown that the user followed, as the page wrote it.
    void FollowLink(const QString& link);

    QUrl Home() const { return m_home; }
    // The page shown (after the server's redirections); empty while the
    // quiet page is due or before the first page came.
    QUrl Url() const { return m_shown; }
    bool Loading() const { return m_load != nullptr; }

signals:
    // A page to show in place of what is shown.
    void pageArrived(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources);
    // The quiet page is due (once for each outage).
    void outage();
    // A link to a place on the page shown.
    void scrollTo(const QString& anchor);

private:
    void Load(const QUrl& url);
    void OnLoadFinished();
    bool IsOnHomeSite(const QUrl& url) const;
    void OpenOutside(const QUrl& url);

    OutsideOpener m_openOutside;
    CTextNewsLoad::Discovery m_discovery;
    QNetworkAccessManager* m_network;
    CTextNewsLoad* m_load = nullptr;
    QUrl m_home;
    QUrl m_shown;
    TextNewsMarkup::OutOfPlaceLinks m_outOfPlace;
    QTimer m_retry;
    bool m_out = false;
};
