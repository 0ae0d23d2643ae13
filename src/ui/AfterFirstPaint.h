#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

// Work that waits for a window to be on the screen: it runs once, from the
// event loop, a given time after the window's first paint (its first frame
// is out by then), or at once when the time limit has passed without a paint
// (a window that is never exposed, such as one hidden behind others from the
// start). Nothing runs when the window goes away first.
class CAfterFirstPaint : public QObject {
    Q_OBJECT
public:
    // Watches 'window' (shown or about to be); 'work' runs on its thread
    // 'delayMs' after the first paint.
    static void Run(QWidget* window, int delayMs, std::function<void()> work, int limitMs = DefaultLimitMs);

    static constexpr int DefaultLimitMs = 2000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CAfterFirstPaint(QWidget* window, int delayMs, std::function<void()> work, int limitMs);
    // Runs the work from the event loop, once, after 'delayMs'.
    void Schedule(int delayMs);

    std::function<void()> m_work;
    QTimer* m_limit;
    const int m_delayMs;
    bool m_scheduled = false;
};
