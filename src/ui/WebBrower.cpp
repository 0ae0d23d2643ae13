#include "WebBrower.h"

#include "NewsPage.h"

#include <QResizeEvent>
#include <QWebEngineProfile>
#include <QWebEngineView>

CWebBrower::CWebBrower(QWidget* parent)
    : QWidget(parent),
      m_profile(new QWebEngineProfile(this)),  // no storage name: nothing is kept on disk
      m_page(nullptr),
      m_view(new QWebEngineView(this))
{
    CNewsPage::ConfigureProfile(m_profile);
    m_page = new CNewsPage(m_profile, this);
    m_view->setPage(m_page);
    // Neither the engine's menu (back, reload, view source, save) nor the dialog's.
    m_view->setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);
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
    m_page->Navigate(url);
}

void CWebBrower::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}
