// The news page control without a web engine: an empty area of the same size.
// Linked only into quillfen-without-news, the benchmark's copy of the program
// that shows everything but the news page.
#include "WebBrower.h"

#include <QResizeEvent>

CWebBrower::CWebBrower(QWidget* parent, ViewCreation) : QWidget(parent) {}

CWebBrower::~CWebBrower() = default;

void CWebBrower::Navigate(const QUrl& url) { m_requested = url; }

void CWebBrower::CreateView() {}

void CWebBrower::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void CWebBrower::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
