#pragma once

#include "ProgramResources.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QMenu;

// The program's icon in the notification area, with its menu.
//
// Created hidden; Show and Hide only change its visibility. The first item of
// the menu is the default one (drawn bold): a double-click on the icon runs
// it. A single click does nothing; the context request shows the menu. Every
// chosen item is reported as Command with the item's command number.
class CTrayNotifyIcon : public QObject {
    Q_OBJECT
public:
    explicit CTrayNotifyIcon(QObject* parent = nullptr);
    ~CTrayNotifyIcon() override;

    // Sets up the icon with its tooltip, picture and menu, hidden or shown.
    void Create(int iconId, const QString& tooltip, const QIcon& icon, const ProgramResources::PopupMenu& menu,
                bool hidden);

    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }

    // Whether the desktop has a notification area to show the icon in.
    bool IsAvailable() const;
    // Lets a caller decide availability instead of the desktop (nullopt: ask the desktop).
    void SetAvailabilityOverride(std::optional<bool> available) { m_availableOverride = available; }

    int IconId() const { return m_iconId; }
    QString ToolTip() const;
    QMenu* Menu() const { return m_menu.get(); }
    // What DefaultCommand() gives for a menu without items.
    static constexpr int NoCommand = -1;
    // Command number of the default item, or NoCommand when the menu is empty.
    int DefaultCommand() const;

    // What the icon does on a mouse action (called by the icon's own signal).
    void HandleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void Command(int command);

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    int m_iconId = 0;
    bool m_shown = false;
    std::optional<bool> m_availableOverride;
};
