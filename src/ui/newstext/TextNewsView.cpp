#include "TextNewsView.h"

#include "NewsUnavailableText.h"
#include "TextNewsDocument.h"
#include "TextNewsLoad.h"
#include "TextNewsLog.h"
#include "TextNewsQuietPage.h"

#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextFrameFormat>

namespace {
constexpr std::chrono::milliseconds kDefaultRetryInterval = std::chrono::seconds(30);

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int DefaultPort(const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }
}  // namespace

CTextNewsView::CTextNewsView(QWidget* parent, const QString& title, OutsideOpener openOutside)
    : QTextBrowser(parent), m_title(title), m_openOutside(std::move(openOutside)),
      m_network(new QNetworkAccessManager(this))
{
    // The network's defaults keep nothing on disk: no cache, cookies in memory.
    m_network->setCache(nullptr);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // Neither the text's own menu (copy, select all, copy link) nor the window's.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QTextBrowser::anchorClicked, this, &CTextNewsView::OnLinkClicked);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kDefaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] { Load(m_home); });
}

CTextNewsView::~CTextNewsView() { delete m_load; }

void CTextNewsView::Navigate(const QUrl& url)
{
    m_home = url;
    m_retry.stop();
    Load(url);
}

void CTextNewsView::SetRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }

void CTextNewsView::Load(const QUrl& url)
{
    delete m_load;  // one load at a time: the newest wins
    m_load = new CTextNewsLoad(m_network, url, this);
    connect(m_load, &CTextNewsLoad::finished, this, &CTextNewsView::OnLoadFinished);
}

void CTextNewsView::OnLoadFinished()
{
    CTextNewsLoad* load = m_load;
    m_load = nullptr;
    load->deleteLater();
    switch (load->Result()) {
    case CTextNewsLoad::Outcome::Page:
        if (m_out) {
            m_out = false;
            qCInfo(lcTextNewsView).noquote() << "the news page is back:" << load->Url().toDisplayString();
        }
        ShowPage(load->Url(), load->Html(), load->Resources());
        return;
    case CTextNewsLoad::Outcome::NotAPage:
        // A file behind a link of the page: nothing to show, nothing kept.
        if (!m_shown.isEmpty()) return;
        break;
    case CTextNewsLoad::Outcome::Loading:
    case CTextNewsLoad::Outcome::NoAnswer:
    case CTextNewsLoad::Outcome::ErrorStatus:
        break;
    }
    if (!m_out) {
        m_out = true;
        qCWarning(lcTextNewsView).nospace().noquote()
            << "cannot load the news page " << load->Url().toDisplayString() << ": " << load->Reason()
            << "; trying again every " << m_retry.intervalAsDuration().count() << " ms";
    }
    ShowQuietPage();
    m_retry.start();
}

void CTextNewsView::ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources)
{
    auto* document = new CTextNewsDocument(this);
    document->setDefaultFont(font());
    document->SetPage(html, url, resources);
    m_outOfPlace = TextNewsMarkup::FindOutOfPlaceLinks(html, url);
    m_shown = url;
    m_quietPageShown = false;
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setCursor(Qt::ArrowCursor);
    m_document = document;
    Show(document);
    if (url.hasFragment()) scrollToAnchor(url.fragment());
    emit pageShown(url);
}

void CTextNewsView::ShowQuietPage()
{
    if (m_quietPageShown) return;
    m_quietPageShown = true;
    m_shown.clear();
    m_outOfPlace = {};
    m_document = nullptr;
    auto* document = new QTextDocument(this);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font());
    document->setHtml(TextNewsQuietPage(m_title, font()));
    setTextInteractionFlags(Qt::NoTextInteraction);
    Show(document);
    CentreQuietPage();
}

void CTextNewsView::Show(QTextDocument* document)
{
    // The view deletes only the document it made itself; the one shown before
    // goes now.
    QTextDocument* before = this->document();
    if (before && before->parent() != this) before = nullptr;
    setDocument(document);
    delete before;
}

// The quiet page's two lines sit in the middle of the area.
void CTextNewsView::CentreQuietPage()
{
    if (!m_quietPageShown) return;
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(0);
    root->setFrameFormat(format);
    const qreal free = viewport()->height() - document()->size().height();
    format.setTopMargin(std::max<qreal>(0, free / 2));
    root->setFrameFormat(format);
}

void CTextNewsView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    CentreQuietPage();
}

bool CTextNewsView::IsOnHomeSite(const QUrl& url) const
{
    return url.scheme() == m_home.scheme() && url.host().compare(m_home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(DefaultPort(url)) == m_home.port(DefaultPort(m_home));
}

void CTextNewsView::OpenOutside(const QUrl& url)
{
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) return;
    if (m_openOutside) m_openOutside(url);
}

void CTextNewsView::OnLinkClicked(const QUrl& link)
{
    if (m_shown.isEmpty()) return;
    // A link to a place on this very page.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl url = m_shown.resolved(link);
    if (!IsWebScheme(url.scheme())) return;
    const QUrl page = url.adjusted(QUrl::RemoveFragment);
    if (m_outOfPlace.download.contains(page)) return;
    if (m_outOfPlace.newWindow.contains(page) || !IsOnHomeSite(url)) {
        OpenOutside(url);
        return;
    }
    if (page == m_shown.adjusted(QUrl::RemoveFragment) && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    Load(url);
}
