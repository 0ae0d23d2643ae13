#include "NewsOutage.h"

#include "NewsLog.h"
#include "NewsPage.h"
#include "NewsUnavailablePage.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

namespace {
constexpr std::chrono::milliseconds kDefaultRetryInterval = std::chrono::seconds(30);
// How long a probe may wait for an answer before it is given up for the next one.
constexpr std::chrono::milliseconds kProbeDeadline = std::chrono::minutes(2);
// The engine's code for a load that was given up for another one (or stopped).
constexpr int kLoadAborted = -3;

bool IsQuietPage(const QWebEngineLoadingInfo& info) { return info.url().scheme() == QLatin1String("data"); }

// Whether the page shows what the server sent: any load that got an answer,
// an error status included. One that got none leaves the page as it was.
bool ShowsServersAnswer(const QWebEngineLoadingInfo& info)
{
    return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
           info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
}

// A finished load that brought no news: nothing arrived, or the server
// answered with an error status.
bool BroughtNoNews(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) return info.errorCode() != kLoadAborted;
    return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
           info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400;
}
}  // namespace

CNewsOutage::CNewsOutage(CNewsPage* page, const QString& title, const QFont& font, QObject* parent)
    : QObject(parent), m_page(page), m_title(title), m_font(font)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kDefaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &CNewsOutage::Probe);
    m_probeDeadline.setSingleShot(true);
    m_probeDeadline.setInterval(kProbeDeadline);
    connect(&m_probeDeadline, &QTimer::timeout, this, [this] {
        if (m_probe) m_probe->triggerAction(QWebEnginePage::Stop);
        DropProbe();
        m_retry.start();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &CNewsOutage::OnPageLoading);
}

CNewsOutage::~CNewsOutage() = default;

void CNewsOutage::SetRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }

void CNewsOutage::OnPageLoading(const QWebEngineLoadingInfo& info)
{
    if (IsQuietPage(info) || info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    if (ShowsServersAnswer(info)) m_quietPageShown = false;
    if (BroughtNoNews(info)) {
        GoOnWithOutage(info);
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && m_out) {
        EndOutage(info);
    }
}

void CNewsOutage::GoOnWithOutage(const QWebEngineLoadingInfo& info)
{
    if (!m_out) {
        m_out = true;
        // For an error status the engine's text is a template of its error page.
        const QString reason = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                                   ? QStringLiteral("HTTP status %1").arg(info.errorCode())
                                   : QStringLiteral("%1 (%2)").arg(info.errorString()).arg(info.errorCode());
        qCWarning(lcNewsView).nospace().noquote()
            << "cannot load the news page " << info.url().toDisplayString() << ": " << reason << "; trying again every "
            << m_retry.intervalAsDuration().count() << " ms";
    }
    if (!m_quietPageShown) {
        m_quietPageShown = true;
        m_page->ShowOwnPage(NewsUnavailablePage(m_title, m_font));
    }
    // One probe at a time: the next try is due after the running one fails.
    if (!m_probe && !m_retry.isActive()) m_retry.start();
}

void CNewsOutage::EndOutage(const QWebEngineLoadingInfo& info)
{
    m_out = false;
    m_retry.stop();
    DropProbe();
    qCInfo(lcNewsView).noquote() << "the news page is back:" << info.url().toDisplayString();
}

void CNewsOutage::Probe()
{
    m_probe = new CNewsPage(m_page->profile(), {}, this);
    m_probe->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_probe->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    connect(m_probe, &QWebEnginePage::loadingChanged, this, &CNewsOutage::OnProbeLoading);
    m_probe->Navigate(m_page->Home());
    m_probeDeadline.start();
}

void CNewsOutage::OnProbeLoading(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    const bool answered = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !BroughtNoNews(info);
    DropProbe();
    if (answered) {
        m_page->Navigate(m_page->Home());
    } else {
        m_retry.start();
    }
}

void CNewsOutage::DropProbe()
{
    m_probeDeadline.stop();
    if (!m_probe) return;
    // It may be in the middle of telling about its load.
    m_probe->disconnect(this);
    m_probe->deleteLater();
    m_probe = nullptr;
}
