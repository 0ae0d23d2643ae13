#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// The program's resources as data: the two dialog templates, the tray menu,
// the string table, the About box texts and the icon. Rectangles are in
// dialog units; the user interface converts them with the dialog font.
namespace ProgramResources {

struct DialogControl {
    int id;             // IDC_STATIC for controls that are never addressed
    QString className;  // "static", "button", "edit", "combobox", "msctls_progress32", "browser"
    QString text;
    QRect rect;         // dialog units
    QStringList styles;
};

struct DialogTemplate {
    int id;
    QString caption;
    QSize size;  // dialog units
    QStringList styles;
    int fontPointSize;
    std::vector<DialogControl> controls;  // template order = tab order
};

struct MenuItem {
    int command;
    QString text;
};

struct PopupMenu {
    QString text;  // never shown
    std::vector<MenuItem> items;
};

const DialogTemplate& AboutDialog();  // dialog 100
const DialogTemplate& MainDialog();   // dialog 102
const PopupMenu& TrayMenu();          // first pop-up of menu 130
// Text of string 101 or 103; empty for any other number.
QString LoadString(int id);
// Icon 128, with a drawing for each of 16, 22, 24, 32, 48, 64, 128 and 256 pixels.
QIcon ProgramIcon();
// The payload torrent: PayloadTorrentPath.h.

}  // namespace ProgramResources
