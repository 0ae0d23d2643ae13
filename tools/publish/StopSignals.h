#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGINT (Ctrl-C) and SIGTERM (a service manager's stop) into a Qt
// signal on the thread that made the object. The handler only writes one byte
// into a pipe; the event loop reads it there, where quitting is safe. One
// object at a time; its end gives both signals back their default action.
class CStopSignals : public QObject {
    Q_OBJECT
public:
    explicit CStopSignals(QObject* parent = nullptr);
    ~CStopSignals() override;
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

signals:
    void stopRequested();

private:
    void Drain();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
