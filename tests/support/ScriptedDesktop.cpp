/*
 * Takes the place of the current desktop, records what is asked of it and answers from lists the
 * test fills. The destructor puts back the desktop that was installed before, so nested objects
 * must be destroyed in reverse order of their creation.
 */
#include "ScriptedDesktop.h"

#include <QProcess>

CScriptedDesktop::CScriptedDesktop() : m_previous(CDesktop::Install(this)) {}

CScriptedDesktop::~CScriptedDesktop() { CDesktop::Install(m_previous); }

CDesktop::Answer CScriptedDesktop::MessageBox(QWidget* owner, const QString& text, Buttons buttons, Icon icon,
                                              const QString& caption)
{
    const Message message{owner, text, buttons, icon, caption};
    messages.append(message);
    // Runs after the message is recorded and before an answer is taken, so the callback can still
    // queue the answer to this very box.
    if (onMessage) onMessage(message);
    return messageAnswers.isEmpty() ? defaultMessageAnswer : messageAnswers.takeFirst();
}

std::optional<QString> CScriptedDesktop::PickFolder(QWidget*, const QString& title)
{
    folderTitles.append(title);
    // A std::nullopt inside the list scripts a cancel at that point, with further answers after
    // it.
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.takeFirst();
}

std::optional<QString> CScriptedDesktop::PickSaveFile(QWidget*, const QString& proposedName, const QString&)
{
    saveProposals.append(proposedName);
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}

void CScriptedDesktop::OpenFolder(const QString& folder) { openedFolders.append(folder); }

void CScriptedDesktop::OpenUrl(const QUrl& url) { openedUrls.append(url); }

bool CScriptedDesktop::StartDetached(const QString& program, const QString& workingFolder)
{
    starts.append({program, workingFolder});
    // startResult plays no part here: the caller gets the real outcome of the start.
    if (reallyStart) return QProcess::startDetached(program, {}, workingFolder);
    return startResult;
}

QStringList CScriptedDesktop::messageTexts() const
{
    QStringList texts;
    for (const Message& message : messages) texts.append(message.text);
    return texts;
}
