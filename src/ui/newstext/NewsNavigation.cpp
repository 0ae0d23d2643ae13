/*
 * Decides what each followed link does and keeps the home page coming back after a failure.
 * Navigate and FollowLink start a load, and OnLoadFinished turns its outcome into pageArrived,
 * outage or nothing. The address shown doubles as state: while it is empty, links are ignored. An
 * outage lasts from the first failure to the next page that arrives, and the retry timer runs only
 * between tries.
 */
#include "NewsNavigation.h"

#include "TextNewsLog.h"

#include <QNetworkAccessManager>

namespace {
constexpr std::chrono::milliseconds kDefaultRetryInterval = std::chrono::seconds(30);

bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Lets an address with its port left out match one that spells it: http on port 80, https on port
// 443.
int DefaultPort(const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }
}  // namespace

CNewsNavigation::CNewsNavigation(OutsideOpener openOutside, CTextNewsLoad::Discovery discovery, QObject* parent)
    : QObject(parent), m_openOutside(std::move(openOutside)), m_discovery(std::move(discovery)),
      m_network(new QNetworkAccessManager(this))
{
    // The network's defaults keep nothing on disk: no cache, cookies in memory.
    m_network->setCache(nullptr);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kDefaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] { Load(m_home); });
}

// The load is ended here, while the members and the network manager it works with still exist.
CNewsNavigation::~CNewsNavigation() { delete m_load; }

void CNewsNavigation::Navigate(const QUrl& url)
{
    m_home = url;
    m_retry.stop();
    Load(url);
}

void CNewsNavigation::SetRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }

void CNewsNavigation::Load(const QUrl& url)
{
    delete m_load;  // one load at a time: the newest wins
    m_load = new CTextNewsLoad(m_network, url, m_discovery, this);
    connect(m_load, &CTextNewsLoad::finished, this, &CNewsNavigation::OnLoadFinished);
}

// Lets go of the load before any signal, so that Loading() is already false for the receivers and
// a Load they start does not delete the object whose signal is running. For that reason it is also
// deleted later, not here.
void CNewsNavigation::OnLoadFinished()
{
    CTextNewsLoad* load = m_load;
    m_load = nullptr;
    load->deleteLater();
    switch (load->Result()) {
    case CTextNewsLoad::Outcome::Page:
        if (m_out) {
            m_out = false;
            qCInfo(lcTextNewsView).noquote() << "the news page is back:" << load->Url().toDisplayString();
        }
        m_shown = load->Url();
        m_outOfPlace = TextNewsMarkup::FindOutOfPlaceLinks(load->Html(), m_shown);
        emit pageArrived(m_shown, load->Html(), load->Resources());
        // Comes after pageArrived, as the place can be found only once the view has the new page.
        if (m_shown.hasFragment()) emit scrollTo(m_shown.fragment());
        return;
    case CTextNewsLoad::Outcome::NotAPage:
        // A file behind a link of the page: nothing to show, nothing kept.
        if (!m_shown.isEmpty()) return;
        break;
    case CTextNewsLoad::Outcome::Loading:
    case CTextNewsLoad::Outcome::NoAnswer:
    case CTextNewsLoad::Outcome::ErrorStatus:
        break;
    }
    if (!m_out) {
        m_out = true;
        qCWarning(lcTextNewsView).nospace().noquote()
            << "cannot load the news page " << load->Url().toDisplayString() << ": " << load->Reason()
            << "; trying again every " << m_retry.intervalAsDuration().count() << " ms";
        // Cleared before the signal, so that Url() is empty by the time the view shows its quiet
        // page.
        m_shown.clear();
        m_outOfPlace = {};
        emit outage();
    }
    // Started again after each failed try, as the timer is single-shot. It loads the home page,
    // even when the load that failed was a link's.
    m_retry.start();
}

bool CNewsNavigation::IsOnHomeSite(const QUrl& url) const
{
    return url.scheme() == m_home.scheme() && url.host().compare(m_home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(DefaultPort(url)) == m_home.port(DefaultPort(m_home));
}

void CNewsNavigation::OpenOutside(const QUrl& url)
{
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) return;
    if (m_openOutside) m_openOutside(url);
}

void CNewsNavigation::FollowLink(const QString& href)
{
    if (m_shown.isEmpty()) return;
    const QUrl link(href);
    // A link to a place on this very page.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        emit scrollTo(link.fragment());
        return;
    }
    const QUrl url = m_shown.resolved(link);
    if (!IsWebScheme(url.scheme())) return;
    // Links are looked up and compared without their fragment, so one to a place in a listed page
    // is treated as the page itself.
    const QUrl page = url.adjusted(QUrl::RemoveFragment);
    if (m_outOfPlace.download.contains(page)) return;
    if (m_outOfPlace.newWindow.contains(page) || !IsOnHomeSite(url)) {
        OpenOutside(url);
        return;
    }
    // With /news shown, a link to /news#top scrolls, while one to plain /news loads the page
    // again.
    if (page == m_shown.adjusted(QUrl::RemoveFragment) && url.hasFragment()) {
        emit scrollTo(url.fragment());
        return;
    }
    Load(url);
}
