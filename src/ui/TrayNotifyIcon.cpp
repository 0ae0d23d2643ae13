/*
 * Builds a tray icon and its menu, and turns menu choices and double-clicks into one Command
 * signal. Create must run first: until then there is no icon to show and no default command.
 */
#include "TrayNotifyIcon.h"

#include <QAction>
#include <QMenu>

CTrayNotifyIcon::CTrayNotifyIcon(QObject* parent) : QObject(parent) {}

CTrayNotifyIcon::~CTrayNotifyIcon()
{
    if (m_icon) m_icon->hide();
}

void CTrayNotifyIcon::Create(int iconId, const QString& tooltip, const QIcon& icon,
                             const ProgramResources::PopupMenu& menu, bool hidden)
{
    m_iconId = iconId;
    m_menu = std::make_unique<QMenu>();
    for (const ProgramResources::MenuItem& item : menu.items) {
        QAction* action = m_menu->addAction(item.text);
        action->setData(item.command);
        // Copied into the lambda, since the loop's item is gone by the time the user chooses.
        const int command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
    }
    if (!m_menu->actions().isEmpty()) {
        QAction* first = m_menu->actions().first();
        QFont bold = first->font();
        bold.setBold(true);
        first->setFont(bold);
        m_menu->setDefaultAction(first);
    }

    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(tooltip);
    // The icon does not take ownership of the menu. m_menu is declared before m_icon, so on
    // destruction the icon goes first and never holds a dangling menu.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &CTrayNotifyIcon::HandleActivation);
    if (hidden) {
        Hide();
    } else {
        Show();
    }
}

void CTrayNotifyIcon::Show()
{
    // Records the wish even when no tray is available, so IsShown() can be true with nothing on
    // screen.
    m_shown = true;
    if (m_icon && IsAvailable()) m_icon->show();
}

void CTrayNotifyIcon::Hide()
{
    m_shown = false;
    if (m_icon) m_icon->hide();
}

bool CTrayNotifyIcon::IsAvailable() const
{
    return m_availableOverride.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

QString CTrayNotifyIcon::ToolTip() const { return m_icon ? m_icon->toolTip() : QString(); }

int CTrayNotifyIcon::DefaultCommand() const
{
    // Without this test an empty menu would have no action to read the number from.
    if (!m_menu || !m_menu->defaultAction()) return NoCommand;
    return m_menu->defaultAction()->data().toInt();
}

void CTrayNotifyIcon::HandleActivation(QSystemTrayIcon::ActivationReason reason)
{
    // The context request shows the menu by itself; a single click does nothing.
    if (reason != QSystemTrayIcon::DoubleClick) return;
    const int command = DefaultCommand();
    if (command != NoCommand) emit Command(command);
}
