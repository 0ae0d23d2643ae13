#include "AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

void CAfterFirstPaint::Run(QWidget* window, int delayMs, std::function<void()> work, int limitMs)
{
    new CAfterFirstPaint(window, delayMs, std::move(work), limitMs);  // owned by the window
}

CAfterFirstPaint::CAfterFirstPaint(QWidget* window, int delayMs, std::function<void()> work, int limitMs)
    : QObject(window), m_work(std::move(work)), m_limit(new QTimer(this)), m_delayMs(delayMs)
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { Schedule(0); });
    m_limit->start(limitMs);
    window->installEventFilter(this);
}

bool CAfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    // The paint is part of the first frame, which goes out after it: the
    // work waits for the event loop at least.
    if (event->type() == QEvent::Paint) Schedule(m_delayMs);
    return QObject::eventFilter(watched, event);
}

void CAfterFirstPaint::Schedule(int delayMs)
{
    if (m_scheduled) return;
    m_scheduled = true;
    m_limit->stop();
    parent()->removeEventFilter(this);
    QTimer::singleShot(delayMs, this, [this] {
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        work();
    });
}
