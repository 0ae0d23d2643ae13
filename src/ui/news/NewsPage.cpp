#include "NewsPage.h"

#include <QAuthenticator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

namespace {
bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// What a frame inside the page may show besides web addresses: blank and
// inline content the page makes itself.
bool IsInlineScheme(const QString& scheme)
{
    return scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

void LockDown(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // A page that cannot be loaded shows none of the engine's own texts and
    // hints; the owner puts its own page in place.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // mailto:, steam: and the like never start another program.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}
}  // namespace

CNewsPage::CNewsPage(QWebEngineProfile* profile, OutsideOpener openOutside, QObject* parent)
    : QWebEnginePage(profile, parent), m_openOutside(std::move(openOutside))
{
    LockDown(settings());

    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Never a window of the engine's own: a window the user asked for by a
        // click opens in the browser, one that a script opened by itself nowhere.
        if (request.isUserInitiated()) OpenOutside(request.requestedUrl());
    });
    // The engine names the link under the pointer or the keyboard focus (and
    // nothing when it leaves it).
    connect(this, &QWebEnginePage::linkHovered, this,
            [this](const QString& link) { m_linkUnderUser = link.isEmpty() ? QUrl() : QUrl(link); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    // An empty answer cancels a log-in; no password dialog appears.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
}

void CNewsPage::ConfigureProfile(QWebEngineProfile* profile)
{
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
    profile->setSpellCheckEnabled(false);
    LockDown(profile->settings());
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

void CNewsPage::Navigate(const QUrl& url)
{
    m_home = url;
    load(url);
}

void CNewsPage::ShowOwnPage(const QString& html) { setHtml(html); }

bool CNewsPage::IsOnHomeSite(const QUrl& url) const
{
    return url.scheme() == m_home.scheme() && url.host().compare(m_home.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               m_home.port(m_home.scheme() == QLatin1String("https") ? 443 : 80);
}

void CNewsPage::OpenOutside(const QUrl& url)
{
    if (!IsWebScheme(url.scheme()) || url.host().isEmpty()) return;
    if (m_openOutside) m_openOutside(url);
}

bool CNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString scheme = url.scheme();
    if (!isMainFrame) return IsWebScheme(scheme) || IsInlineScheme(scheme);
    // Our own Navigate, or our own page (ShowOwnPage, as inline content).
    if (type == NavigationTypeTyped) return IsWebScheme(scheme) || scheme == QLatin1String("data");
    if (!IsWebScheme(scheme)) return false;
    // The server's own answer to a page of its site may send it elsewhere.
    if (type == NavigationTypeRedirect) return true;
    if (IsOnHomeSite(url)) return true;
    // Out of the site: only the user's own click takes them there, in the
    // browser. A script's navigation counts as a link too, but goes elsewhere
    // than the link the user is on.
    if (type == NavigationTypeLinkClicked && url.adjusted(QUrl::RemoveFragment) ==
                                                 m_linkUnderUser.adjusted(QUrl::RemoveFragment)) {
        OpenOutside(url);
    }
    return false;
}

QWebEnginePage* CNewsPage::createWindow(WebWindowType) { return nullptr; }

QStringList CNewsPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) { return {}; }

void CNewsPage::javaScriptAlert(const QUrl&, const QString&) {}

bool CNewsPage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

bool CNewsPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) { return false; }
