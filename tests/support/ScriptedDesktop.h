#pragma once

#include "Desktop.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A desktop whose answers are scripted by the test and whose every request is
// recorded. Installed as the current desktop for its lifetime.
class CScriptedDesktop : public CDesktop {
public:
    struct Message {
        QWidget* owner;
        QString text;
        Buttons buttons;
        Icon icon;
        QString caption;
    };
    struct Start {
        QString program;
        QString workingFolder;
    };

    CScriptedDesktop();
    ~CScriptedDesktop() override;

    // Answers, taken from the front; when a list is empty the default applies.
    QList<Answer> messageAnswers;
    Answer defaultMessageAnswer = Answer::Cancel;
    QList<std::optional<QString>> folderAnswers;  // default: cancel
    QList<std::optional<QString>> saveAnswers;    // default: cancel
    bool startResult = true;
    bool reallyStart = false;  // also start the process for real (detached)
    // Called for each message box before it is answered (may be empty).
    std::function<void(const Message&)> onMessage;

    // What was asked.
    QList<Message> messages;
    QStringList folderTitles;
    QStringList saveProposals;
    QStringList openedFolders;
    QList<QUrl> openedUrls;  // every address asked for, web or not
    QList<Start> starts;

    Answer MessageBox(QWidget* owner, const QString& text, Buttons buttons, Icon icon,
                      const QString& caption) override;
    std::optional<QString> PickFolder(QWidget* owner, const QString& title) override;
    std::optional<QString> PickSaveFile(QWidget* owner, const QString& proposedName,
                                        const QString& defaultSuffix) override;
    void OpenFolder(const QString& folder) override;
    void OpenUrl(const QUrl& url) override;
    bool StartDetached(const QString& program, const QString& workingFolder) override;

    QStringList messageTexts() const;

private:
    CDesktop* m_previous;
};
