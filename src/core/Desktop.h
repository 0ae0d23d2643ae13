#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

// Everything the program asks of the desktop: message boxes, the folder and
// save-file pickers, opening a folder in the file manager, opening a web
// address in the user's browser, starting a process.
// The program uses the Qt implementation (CQtDesktop); tests install a
// scripted one so that no person has to answer.
class CDesktop {
public:
    enum class Icon { None, Information, Question, Warning, Stop };
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    virtual ~CDesktop();

    // 'owner' may be null (a box without an owner window). An empty caption
    // means the application name.
    virtual Answer MessageBox(QWidget* owner, const QString& text, Buttons buttons, Icon icon,
                              const QString& caption = QString()) = 0;
    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> PickFolder(QWidget* owner, const QString& title) = 0;
    // A save-file picker with a proposed name, a default suffix and the
    // overwrite question. The chosen path, or nothing when cancelled.
    virtual std::optional<QString> PickSaveFile(QWidget* owner, const QString& proposedName,
                                                const QString& defaultSuffix) = 0;
    virtual void OpenFolder(const QString& folder) = 0;
    // Opens an http or https address in the user's default browser; any other
    // address is dropped.
    virtual void OpenUrl(const QUrl& url) = 0;
    // Starts 'program' as a separate process in 'workingFolder', not waited for.
    virtual bool StartDetached(const QString& program, const QString& workingFolder) = 0;

    // Whether 'url' is a valid http or https address with a host: the only
    // kind OpenUrl hands to the browser.
    static bool IsWebAddress(const QUrl& url);

    // The desktop in use. Never null once the application has set one up.
    static CDesktop* Current();
    // Installs 'desktop' (not owned) and returns the previous one.
    static CDesktop* Install(CDesktop* desktop);
};
