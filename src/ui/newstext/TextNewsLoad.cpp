/*
 * Fetches a page and then, in rounds, the resources it names, and reports one outcome. The page's
 * headers can end the load early; otherwise its whole body is decoded and prepared, and NextRound
 * asks the discovery what is still wanted. When the last reply of a round is in, NextRound runs
 * again, until nothing new is named or the rounds are used up. Every ending goes through Finish,
 * which lets only the first one count. A resource that fails does not fail the page.
 */
#include "TextNewsLoad.h"

#include "TextNewsMarkup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// A transfer that hears nothing for this long is given up.
constexpr int kTransferTimeoutMs = 60000;
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxResourceBytes = 8 * 1024 * 1024;
constexpr int kMaxResources = 64;
// Style sheets can name more images: the page is read again with what came,
// at most this many times.
constexpr int kMaxRounds = 3;

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int StatusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A reply that grew beyond 'limit' is cut off.
void Bound(QNetworkReply* reply, qint64 limit)
{
    // Goes by the bytes received, so it also holds for a server that announces no length. The
    // abort ends the reply with OperationCanceledError.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit) reply->abort();
    });
}
}  // namespace

CTextNewsLoad::CTextNewsLoad(QNetworkAccessManager* network, const QUrl& url, Discovery discovery, QObject* parent)
    : QObject(parent), m_network(network), m_discovery(std::move(discovery)), m_url(url)
{
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) {
        // Told from the event loop, as any other ending.
        QTimer::singleShot(0, this, [this] { Finish(Outcome::NoAnswer, QStringLiteral("not a web address")); });
        return;
    }
    m_page = Get(url);
    Bound(m_page, kMaxPageBytes);
    connect(m_page, &QNetworkReply::metaDataChanged, this, &CTextNewsLoad::OnPageHeaders);
    connect(m_page, &QNetworkReply::finished, this, &CTextNewsLoad::OnPageFinished);
}

// Each reply is disconnected before it is aborted, because abort() emits finished() at once and
// would call back into this object. Replies already deleted read as null.
CTextNewsLoad::~CTextNewsLoad()
{
    if (m_page) {
        m_page->disconnect(this);
        m_page->abort();
        m_page->deleteLater();
    }
    for (const QPointer<QNetworkReply>& reply : m_pending) {
        if (!reply) continue;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkReply* CTextNewsLoad::Get(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirections stay on the web, and never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("Accept-Language", "zh-CN,zh");
    return m_network->get(request);
}

// Judges the answer by its headers, so that a large file behind a link is dropped without being
// fetched whole. A type such as "text/html; charset=utf-8" is cut to "text/html" first; an answer
// without a type passes as HTML.
void CTextNewsLoad::OnPageHeaders()
{
    if (!m_page || m_outcome != Outcome::Loading) return;
    const int status = StatusOf(m_page);
    if (status >= 300 && status < 400) return;  // followed by the network
    if (status >= 400) return;                 // told when it ends
    const QString type = m_page->header(QNetworkRequest::ContentTypeHeader).toString().section(QLatin1Char(';'), 0, 0)
                             .trimmed().toLower();
    const QByteArray disposition = m_page->rawHeader("Content-Disposition").trimmed().toLower();
    const bool html = type.isEmpty() || type == QLatin1String("text/html") ||
                      type == QLatin1String("application/xhtml+xml");
    if (!html || disposition.startsWith("attachment")) {
        QNetworkReply* page = m_page;
        m_page = nullptr;
        page->disconnect(this);
        page->abort();
        page->deleteLater();
        Finish(Outcome::NotAPage, type.isEmpty() ? QStringLiteral("an attachment") : type);
    }
}

void CTextNewsLoad::OnPageFinished()
{
    QNetworkReply* page = m_page;
    m_page = nullptr;
    page->deleteLater();
    if (m_outcome != Outcome::Loading) return;
    const int status = StatusOf(page);
    // Checked before error(), as Qt reports a status of 400 or above as an error too, and the
    // outcome would become NoAnswer.
    if (status >= 400) {
        Finish(Outcome::ErrorStatus, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    if (page->error() != QNetworkReply::NoError) {
        const QString reason = page->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("larger than %1 bytes").arg(kMaxPageBytes)
                                   : page->errorString();
        Finish(Outcome::NoAnswer, reason);
        return;
    }
    // The address after redirections, against which the discovery gets to read the page's relative
    // links.
    m_url = page->url();
    m_html = TextNewsMarkup::Prepare(TextNewsMarkup::Decode(page->readAll(), page->rawHeader("Content-Type")));
    NextRound();
}

// An address is tried once per load, even if it failed, so a missing image cannot keep the rounds
// going. The cap counts the whole load: with 60 tried and 10 new ones named, 4 are fetched. After
// three rounds of fetching, the fourth call finishes with what has come.
void CTextNewsLoad::NextRound()
{
    QList<QUrl> wanted;
    for (const QUrl& url : m_discovery(m_html, m_url, m_resources)) {
        if (m_tried.contains(url) || m_tried.size() >= kMaxResources) continue;
        m_tried.insert(url);
        wanted.append(url);
    }
    if (wanted.isEmpty() || m_round >= kMaxRounds) {
        Finish(Outcome::Page);
        return;
    }
    ++m_round;
    for (const QUrl& url : wanted) {
        QNetworkReply* reply = Get(url);
        Bound(reply, kMaxResourceBytes);
        m_pending.append(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnResourceFinished(reply); });
    }
}

void CTextNewsLoad::OnResourceFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_pending.removeAll(reply);
    const int status = StatusOf(reply);
    if (reply->error() == QNetworkReply::NoError && status < 400) {
        // Keyed by the address asked for, not the one a redirection led to, since the page names
        // the former.
        m_resources.insert(reply->request().url(), reply->readAll());
    }
    m_pending.removeAll(nullptr);
    // The next round waits for the whole current one, so the discovery sees all its style sheets
    // together.
    if (m_pending.isEmpty()) NextRound();
}

// The outcome and reason are set before the signal, since its receiver reads them right away.
void CTextNewsLoad::Finish(Outcome outcome, const QString& reason)
{
    if (m_outcome != Outcome::Loading) return;
    m_outcome = outcome;
    m_reason = reason;
    emit finished();
}
