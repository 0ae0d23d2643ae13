#include "TextNewsView.h"

#include "NewsNavigation.h"
#include "TextNewsDocument.h"
#include "TextNewsQuietPage.h"

#include <QTextFrame>
#include <QTextFrameFormat>

namespace {
// What the page names, as Qt's rich text reads it.
QList<QUrl> NamedResources(const QString& html, const QUrl& url, const QHash<QUrl, QByteArray>& resources)
{
    CTextNewsDocument document;
    document.SetPage(html, url, resources);
    return document.Missing();
}
}  // namespace

CTextNewsView::CTextNewsView(QWidget* parent, const QString& title, OutsideOpener openOutside)
    : QTextBrowser(parent), m_title(title),
      m_navigation(new CNewsNavigation(std::move(openOutside), &NamedResources, this))
{
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // Neither the text's own menu (copy, select all, copy link) nor the window's.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QTextBrowser::anchorClicked, m_navigation,
            [this](const QUrl& link) { m_navigation->FollowLink(link.toString()); });
    connect(m_navigation, &CNewsNavigation::pageArrived, this, &CTextNewsView::ShowPage);
    connect(m_navigation, &CNewsNavigation::outage, this, &CTextNewsView::ShowQuietPage);
    connect(m_navigation, &CNewsNavigation::scrollTo, this, &QTextBrowser::scrollToAnchor);
}

CTextNewsView::~CTextNewsView() { delete m_navigation; }

void CTextNewsView::Navigate(const QUrl& url) { m_navigation->Navigate(url); }

void CTextNewsView::SetRetryInterval(std::chrono::milliseconds interval) { m_navigation->SetRetryInterval(interval); }

QUrl CTextNewsView::Url() const { return m_navigation->Url(); }

bool CTextNewsView::Loading() const { return m_navigation->Loading(); }

void CTextNewsView::ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources)
{
    auto* document = new CTextNewsDocument(this);
    document->setDefaultFont(font());
    document->SetPage(html, url, resources);
    m_quietPageShown = false;
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_document = document;
    Show(document);
    emit pageShown(url);
}

void CTextNewsView::ShowQuietPage()
{
    m_quietPageShown = true;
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
