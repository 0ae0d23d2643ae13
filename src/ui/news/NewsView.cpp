#include "NewsView.h"

#include "NewsOutage.h"

#include <QResizeEvent>
#include <QWebEngineProfile>
#include <QWebEngineView>

CNewsView::CNewsView(QWidget* parent, const QString& title, CNewsPage::OutsideOpener openOutside) : QWidget(parent)
{
    m_profile = new QWebEngineProfile(this);  // no storage name: nothing is kept on disk
    CNewsPage::ConfigureProfile(m_profile);
    m_page = new CNewsPage(m_profile, std::move(openOutside), this);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_outage = new CNewsOutage(m_page, title, font(), this);
    // Neither the engine's menu (back, reload, view source, save) nor the dialog's.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusProxy(m_view);
}

CNewsView::~CNewsView()
{
    // The pages go before their profile: the outage's probes too.
    delete m_outage;
    delete m_view;
    delete m_page;
    delete m_profile;
}

void CNewsView::Navigate(const QUrl& url) { m_page->Navigate(url); }

void CNewsView::SetRetryInterval(std::chrono::milliseconds interval) { m_outage->SetRetryInterval(interval); }

void CNewsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}
