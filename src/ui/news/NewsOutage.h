#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class CNewsPage;
class QWebEngineLoadingInfo;

// Keeps the news area calm while the news page cannot be loaded (no
// connection, no server, a server answering with an error status): the page
// then shows the program's own quiet page instead, and a hidden probe on the
// same profile asks for the home address now and then (one probe at a time,
// the next a retry interval after the last one failed). Once the server
// answers the probe, the page loads its home again; the quiet page stays in
// sight until the news replaces it. One warning per outage goes to the log.
class CNewsOutage : public QObject {
    Q_OBJECT
public:
    // 'title' heads the quiet page, written in 'font'. 'page' must outlive
    // this, and so must its profile: the probes, children of this object, use it.
    CNewsOutage(CNewsPage* page, const QString& title, const QFont& font, QObject* parent = nullptr);
    ~CNewsOutage() override;

    void SetRetryInterval(std::chrono::milliseconds interval);

private:
    void OnPageLoading(const QWebEngineLoadingInfo& info);
    // The page brought no news: the quiet page, the log (once) and the retries.
    void GoOnWithOutage(const QWebEngineLoadingInfo& info);
    void EndOutage(const QWebEngineLoadingInfo& info);
    void OnProbeLoading(const QWebEngineLoadingInfo& info);
    void Probe();
    void DropProbe();

    CNewsPage* m_page;
    QString m_title;
    QFont m_font;
    QTimer m_retry;          // the wait before the next probe
    QTimer m_probeDeadline;  // a probe that never hears back is given up
    CNewsPage* m_probe = nullptr;
    bool m_out = false;            // the news could not be loaded, and has not been since
    bool m_quietPageShown = false;  // the quiet page is what the page shows
};
