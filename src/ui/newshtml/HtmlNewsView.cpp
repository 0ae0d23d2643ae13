/*
 * Turns loaded news markup into a litehtml document and lets the user scroll, hover and click it.
 * CNewsNavigation does the loading and answers by signals; ShowPage and ShowQuietPage both go
 * through Show, which builds a new container and document, and Layout then fits them to the
 * viewport. Painting and the mouse handlers convert between viewport and page through the same
 * Origin. Clicked links return to the navigation through the container's callback. The document
 * uses its container and context throughout, so it has to go before either.
 */
#include "HtmlNewsView.h"

#include "HtmlNewsContainer.h"
#include "HtmlNewsStyle.h"
#include "NewsNavigation.h"
#include "TextNewsQuietPage.h"

#include <litehtml/litehtml.h>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// The CSS parser of litehtml reads its master style sheet once per context.
std::unique_ptr<litehtml::context> MakeContext()
{
    auto context = std::make_unique<litehtml::context>();
    context->load_master_stylesheet(HtmlNewsStyle());
    return context;
}

// What the page names, as litehtml reads it.
QList<QUrl> NamedResources(const QString& html, const QUrl& url, const QHash<QUrl, QByteArray>& resources)
{
    static const std::unique_ptr<litehtml::context> context = MakeContext();
    // A throwaway document, laid out only to make litehtml ask the container for what the page
    // names; what the container then reports as missing is the answer. The 800 by 600 area is
    // fixed, not the view's. The container is declared first so that it outlives the document.
    CHtmlNewsContainer container(url, resources, QFont());
    container.SetClientSize(QSize(800, 600));
    const QByteArray text = html.toUtf8();
    const litehtml::document::ptr document = litehtml::document::createFromUTF8(text.constData(), &container, context.get());
    if (document) document->render(800);
    return container.Missing();
}

// Takes text from the leaves only, in document order; an element with children adds nothing
// itself, so no word comes twice.
void CollectText(const litehtml::element::ptr& element, std::string& text)
{
    if (!element) return;
    if (element->get_children_count() == 0) {
        litehtml::tstring own;
        element->get_text(own);
        text += own;
        return;
    }
    for (int i = 0; i < int(element->get_children_count()); ++i) CollectText(element->get_child(i), text);
}
// Where an element is drawn in the document: an inline one (a link in a
// line) is where its words are.
QRect Placement(const litehtml::element::ptr& element)
{
    const litehtml::position box = element->get_placement();
    QRect rect(box.x, box.y, box.width, box.height);
    if (!rect.isEmpty()) return rect;
    // An inline element's own box can be empty, so the boxes below it are united: words at x 10 to
    // 40 and 44 to 70 on one line give a box from 10 to 70.
    for (int i = 0; i < int(element->get_children_count()); ++i) rect |= Placement(element->get_child(i));
    return rect;
}
}  // namespace

CHtmlNewsView::CHtmlNewsView(QWidget* parent, const QString& title, OutsideOpener openOutside)
    : QAbstractScrollArea(parent), m_title(title),
      m_navigation(new CNewsNavigation(std::move(openOutside), &NamedResources, this)), m_context(MakeContext())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // Neither a menu of the view's own nor the window's.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_navigation, &CNewsNavigation::pageArrived, this, &CHtmlNewsView::ShowPage);
    connect(m_navigation, &CNewsNavigation::outage, this, &CHtmlNewsView::ShowQuietPage);
    connect(m_navigation, &CNewsNavigation::scrollTo, this, &CHtmlNewsView::ScrollTo);
}

CHtmlNewsView::~CHtmlNewsView()
{
    // Goes first, so that no load can end in a call to a view half taken apart.
    delete m_navigation;
    m_document.reset();  // before its container and context
}

void CHtmlNewsView::Navigate(const QUrl& url) { m_navigation->Navigate(url); }

void CHtmlNewsView::SetRetryInterval(std::chrono::milliseconds interval) { m_navigation->SetRetryInterval(interval); }

QUrl CHtmlNewsView::Url() const { return m_navigation->Url(); }

bool CHtmlNewsView::Loading() const { return m_navigation->Loading(); }

void CHtmlNewsView::ShowPage(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources)
{
    m_quietPageShown = false;
    Show(url, html, resources);
    emit pageShown(url);
}

void CHtmlNewsView::ShowQuietPage()
{
    m_quietPageShown = true;
    Show(QUrl(), TextNewsQuietPage(m_title, font()), {});
}

void CHtmlNewsView::Show(const QUrl& url, const QString& html, const QHash<QUrl, QByteArray>& resources)
{
    // The old document still points at the old container, which the next line destroys.
    m_document.reset();
    m_container = std::make_unique<CHtmlNewsContainer>(url, resources, font());
    m_container->onLinkClicked = [this](const QString& link) { m_navigation->FollowLink(link); };
    m_container->onCursor = [this](Qt::CursorShape shape) { viewport()->setCursor(shape); };
    m_container->SetClientSize(viewport()->size());
    const QByteArray text = html.toUtf8();
    m_document = litehtml::document::createFromUTF8(text.constData(), m_container.get(), m_context.get());
    viewport()->setCursor(Qt::ArrowCursor);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    Layout();
}

// Runs for each new page and each resize. The ranges cover only what does not fit: a page 1500
// high in an area 600 high scrolls from 0 to 900, a shorter one not at all. Where a scroll bar
// that appears takes space, the viewport shrinks and resizeEvent leads back here with the new
// width.
void CHtmlNewsView::Layout()
{
    if (!m_document) return;
    const QSize area = viewport()->size();
    m_container->SetClientSize(area);
    // Media queries are matched against the size just set, so this stands between SetClientSize
    // and render.
    m_document->media_changed();
    m_document->render(std::max(1, area.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_document->height() - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, m_document->width() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    viewport()->update();
}

// Drawing adds this offset and the mouse handlers subtract it. With the vertical bar at 300, page
// y 450 is drawn at viewport y 150, and a click at 150 maps back to 450. A quiet page 200 high in
// an area of 600 starts at 200; one taller than the area starts at 0.
QPoint CHtmlNewsView::Origin() const
{
    if (m_quietPageShown && m_document) {
        // The quiet page's lines sit in the middle of the area.
        return QPoint(0, std::max(0, (viewport()->height() - m_document->height()) / 2));
    }
    return QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void CHtmlNewsView::ScrollTo(const QString& anchor)
{
    if (!m_document || anchor.isEmpty()) return;
    QString id = anchor;
    // Without quotes and backslashes the anchor cannot end the quoted value in the selectors
    // below.
    id.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    litehtml::element::ptr target = m_document->root()->select_one(("[id=\"" + id + "\"]").toStdString());
    if (!target) target = m_document->root()->select_one(("a[name=\"" + id + "\"]").toStdString());
    if (target) verticalScrollBar()->setValue(target->get_placement().y);
}

void CHtmlNewsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (!m_document) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The painter lives only during this event, so the container has it just while litehtml draws.
    m_container->SetPainter(&painter);
    const QRect area = event->rect();
    const litehtml::position clip(area.x(), area.y(), area.width(), area.height());
    const QPoint origin = Origin();
    m_document->draw(0, origin.x(), origin.y(), &clip);
    m_container->SetPainter(nullptr);
}

void CHtmlNewsView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Layout();
}

void CHtmlNewsView::scrollContentsBy(int, int) { viewport()->update(); }

void CHtmlNewsView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_document) return;
    const QPoint at = event->position().toPoint();
    const QPoint page = at - Origin();
    litehtml::position::vector redraw;
    // litehtml takes the point both in the page and in the viewport. Its list of changed boxes is
    // not used: a reported change repaints the whole viewport.
    if (m_document->on_mouse_over(page.x(), page.y(), at.x(), at.y(), redraw)) viewport()->update();
}

void CHtmlNewsView::mousePressEvent(QMouseEvent* event)
{
    if (!m_document || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QPoint page = at - Origin();
    litehtml::position::vector redraw;
    if (m_document->on_lbutton_down(page.x(), page.y(), at.x(), at.y(), redraw)) viewport()->update();
}

// FollowLink scrolls, hands the link outside or starts a load, and a load ends later, from the
// event loop. So Show does not replace the document while litehtml is still inside on_lbutton_up;
// a load that ended at once would break this.
void CHtmlNewsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_document || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QPoint page = at - Origin();
    litehtml::position::vector redraw;
    // A click on a link ends here, in the container's on_anchor_click.
    if (m_document->on_lbutton_up(page.x(), page.y(), at.x(), at.y(), redraw)) viewport()->update();
}

void CHtmlNewsView::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    if (!m_document) return;
    litehtml::position::vector redraw;
    if (m_document->on_mouse_leave(redraw)) viewport()->update();
}

QString CHtmlNewsView::PlainText() const
{
    if (!m_document) return {};
    std::string text;
    CollectText(m_document->root(), text);
    return QString::fromStdString(text);
}

// The text must match in full, and the first such link wins. Its box is moved from page to
// viewport coordinates, so it changes with scrolling.
QRect CHtmlNewsView::LinkBox(const QString& text) const
{
    if (!m_document) return {};
    const litehtml::elements_vector links = m_document->root()->select_all(std::string("a"));
    for (const litehtml::element::ptr& link : links) {
        std::string own;
        CollectText(link, own);
        if (QString::fromStdString(own) != text) continue;
        const QRect box = Placement(link);
        return box.isEmpty() ? box : box.translated(Origin());
    }
    return {};
}

QList<std::pair<QUrl, QSize>> CHtmlNewsView::Images() const
{
    QList<std::pair<QUrl, QSize>> images;
    if (!m_document) return images;
    const litehtml::elements_vector found = m_document->root()->select_all(std::string("img"));
    for (const litehtml::element::ptr& image : found) {
        const QUrl address = m_container->WebAddress(image->get_attr("src", ""));
        images.append({address, m_container->Image(address).size()});
    }
    return images;
}
