#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One load of a news page: the page over http or https, then what its markup
// and style sheets name (style sheets, images, background images), all in
// memory. What a page names is the view's to say (its Discovery, asked again
// with what has come, as style sheets can name more). Starts when made and
// ends in finished() (once); deleting it stops it. Only a page that arrived
// whole, as HTML, with a status below 400, is a page; a resource that cannot
// be had is left out. Sizes are bounded.
class CTextNewsLoad : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Loading,
        Page,
        NoAnswer,     // no connection, no server, cut off, too large
        ErrorStatus,  // the server answered 400 or above
        NotAPage,     // an answer that is not a page to show (a file, a download)
    };

    // The http and https resources the page 'html' at 'url' names beyond 'resources'.
    using Discovery =
        std::function<QList<QUrl>(const QString& html, const QUrl& url, const QHash<QUrl, QByteArray>& resources)>;

    CTextNewsLoad(QNetworkAccessManager* network, const QUrl& url, Discovery discovery, QObject* parent = nullptr);
    ~CTextNewsLoad() override;

    Outcome Result() const { return m_outcome; }
    // Why it is not a page, in the network's or the server's words (for the log).
    QString Reason() const { return m_reason; }
    // The page's address once the server's redirections are followed.
    QUrl Url() const { return m_url; }
    QString Html() const { return m_html; }
    QHash<QUrl, QByteArray> Resources() const { return m_resources; }

signals:
    void finished();

private:
    QNetworkReply* Get(const QUrl& url);
    void OnPageHeaders();
    void OnPageFinished();
    void NextRound();
    void OnResourceFinished(QNetworkReply* reply);
    void Finish(Outcome outcome, const QString& reason = {});

    QNetworkAccessManager* m_network;
    Discovery m_discovery;
    QPointer<QNetworkReply> m_page;
    QList<QPointer<QNetworkReply>> m_pending;
    Outcome m_outcome = Outcome::Loading;
    QString m_reason;
    QUrl m_url;
    QString m_html;
    QHash<QUrl, QByteArray> m_resources;
    QSet<QUrl> m_tried;
    int m_round = 0;
};
