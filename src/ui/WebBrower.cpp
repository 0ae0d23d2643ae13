#include "WebBrower.h"

#include <QResizeEvent>
#include <QWebEngineView>

CWebBrower::CWebBrower(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this))
{
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);
}

void CWebBrower::Navigate(const QUrl& url)
{
    m_requested = url;
    m_view->load(url);
}

void CWebBrower::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}
