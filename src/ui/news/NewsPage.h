#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineProfile;

// The publisher's news page, which arrives over plain HTTP and is treated as
// untrusted content. It may show itself and follow its own links, nothing
// more:
// - no local files (no file address, no file picker, no dropped file), no
//   pop-up windows, no downloads, no permission of any kind (camera,
//   microphone, location, notifications, screen, pointer lock, clipboard
//   read), no dialogs of its own (alert, confirm, prompt, log-in), no full
//   screen and no address scheme beyond http and https; each is refused
//   without a word;
// - a link the user follows out of the page (to another site, or into a new
//   window) is handed to the page's owner for the user's browser; nothing but http
//   and https addresses goes out, and nothing goes out without the user: a
//   new window must come from a click (the engine's own judgement), a
//   navigation to another site must go to the link under the pointer or the
//   keyboard focus. What a script does on its own leads nowhere.
// A page that cannot be loaded shows nothing of the engine's own (no error
// page); see CNewsOutage for what the news area shows then.
// The page is "home": what Navigate asked for. Links within its site (same
// scheme, host and port) stay in the panel.
class CNewsPage : public QWebEnginePage {
    Q_OBJECT
public:
    using OutsideOpener = std::function<void(const QUrl&)>;

    // 'profile' must outlive the page. Links the user follows out of the page
    // go to 'openOutside'.
    CNewsPage(QWebEngineProfile* profile, OutsideOpener openOutside, QObject* parent = nullptr);

    // Loads 'url' as the page's home.
    void Navigate(const QUrl& url);
    QUrl Home() const { return m_home; }
    // Shows the program's own page 'html' (a page of no site: it has no links
    // to follow). Home stays as it is.
    void ShowOwnPage(const QString& html);

    // Settings of a profile fit for the page: in memory only, Chinese first,
    // every download cancelled.
    static void ConfigureProfile(QWebEngineProfile* profile);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    bool IsOnHomeSite(const QUrl& url) const;
    void OpenOutside(const QUrl& url);

    OutsideOpener m_openOutside;
    QUrl m_home;
    QUrl m_linkUnderUser;  // the link the pointer is over or the keyboard focus is on
};
