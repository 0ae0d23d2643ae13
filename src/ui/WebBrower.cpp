#include "WebBrower.h"

#include "NewsPage.h"

#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

CWebBrower::CWebBrower(QWidget* parent, ViewCreation creation) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    if (creation == ViewCreation::Now) CreateView();
}

CWebBrower::~CWebBrower()
{
    // The page goes before its profile.
    delete m_view;
    delete m_page;
    delete m_profile;
}

void CWebBrower::Navigate(const QUrl& url)
{
    m_requested = url;
    if (m_page) m_page->Navigate(url);
}

void CWebBrower::CreateView()
{
    if (m_view) return;
    m_profile = new QWebEngineProfile(this);  // no storage name: nothing is kept on disk
    CNewsPage::ConfigureProfile(m_profile);
    m_page = new CNewsPage(m_profile, this);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    // Neither the engine's menu (back, reload, view source, save) nor the dialog's.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    m_view->setGeometry(rect());
    setFocusProxy(m_view);
    m_view->show();
    if (!m_requested.isEmpty()) m_page->Navigate(m_requested);
    emit viewCreated();
}

void CWebBrower::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // This paint is part of the window's first frame: the view is made once
    // that frame is out, from the event loop.
    if (!m_view && !m_viewScheduled) {
        m_viewScheduled = true;
        QTimer::singleShot(0, this, &CWebBrower::CreateView);
    }
}

void CWebBrower::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view) m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}
