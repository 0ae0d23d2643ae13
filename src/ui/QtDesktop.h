#pragma once

#include "Desktop.h"

// The desktop as Qt provides it: message boxes, file pickers, the file
// manager, the user's browser and detached processes. Every message box carries the application
// name as its caption unless the caller gives one.
class CQtDesktop : public CDesktop {
public:
    Answer MessageBox(QWidget* owner, const QString& text, Buttons buttons, Icon icon,
                      const QString& caption = QString()) override;
    std::optional<QString> PickFolder(QWidget* owner, const QString& title) override;
    std::optional<QString> PickSaveFile(QWidget* owner, const QString& proposedName,
                                        const QString& defaultSuffix) override;
    void OpenFolder(const QString& folder) override;
    void OpenUrl(const QUrl& url) override;
    bool StartDetached(const QString& program, const QString& workingFolder) override;
};
