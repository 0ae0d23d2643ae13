/*
 * Holds the dialogs, tray menu, strings and icon as data built in code. The dialogs and the menu
 * are each built on the first call and then shared by reference for the rest of the program, while
 * strings and the icon are made anew on each call. The small helpers at the top turn style names
 * and UTF-8 literals into Qt strings for these tables.
 */
#include "ProgramResources.h"

#include "ResourceIds.h"

#include <QImageReader>
#include <QPixmap>

namespace ProgramResources {

using namespace ResourceId;

namespace {
// Style names stay text here; nothing checks them, so a misspelt one goes through unnoticed.
QStringList Styles(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

// A u8 literal has type char8_t in C++20, hence the cast to the char pointer that fromUtf8 is
// given. The text must end in a null character, as literals do.
QString U8(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// These two lists are initialised at program start and copied into the templates on first use, so
// the dialog functions should not be called from another file's static initialisers.
const QStringList kPushButton = Styles({"WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "BS_PUSHBUTTON"});
const QStringList kLabel = Styles({"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT"});
}  // namespace

// The first control's text, "#128", is the number of the icon to show and not a caption.
const DialogTemplate& AboutDialog()
{
    static const DialogTemplate dialog{
        IDD_ABOUTBOX,
        QStringLiteral("About Quillfen"),
        QSize(235, 55),
        Styles({"WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "DS_MODALFRAME", "DS_SETFONT", "DS_FIXEDSYS"}),
        8,
        {
            {IDC_STATIC, QStringLiteral("static"), QStringLiteral("#128"), QRect(11, 17, 20, 20),
             Styles({"WS_CHILD", "WS_VISIBLE", "SS_ICON"})},
            {IDC_STATIC, QStringLiteral("static"), QStringLiteral("Quillfen Version 1.0"), QRect(40, 10, 119, 8),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT", "SS_NOPREFIX"})},
            {IDC_STATIC, QStringLiteral("static"), QStringLiteral("Copyright (C) 2009 Orvanel"), QRect(40, 25, 119, 8),
             kLabel},
            {IDOK, QStringLiteral("button"), QStringLiteral("OK"), QRect(178, 7, 50, 16),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_GROUP", "WS_TABSTOP", "BS_DEFPUSHBUTTON"})},
        },
    };
    return dialog;
}

// Controls line up on a margin of 7 units: the right edge is 285 - 7 = 278, which the last button
// meets with 228 + 50 and the speed box with 236 + 42. The buttons at the left stand 3 apart, as
// in 7 + 50 + 3 = 60. Keep these sums when moving a control, and remember that reordering entries
// changes the tab order.
const DialogTemplate& MainDialog()
{
    static const DialogTemplate dialog{
        IDD_QUILLFEN_DIALOG,
        QStringLiteral("Quillfen"),
        QSize(285, 226),
        Styles({"WS_POPUP", "WS_VISIBLE", "WS_CAPTION", "WS_SYSMENU", "WS_MINIMIZEBOX", "DS_MODALFRAME",
                "DS_SETFONT", "DS_FIXEDSYS"}),
        8,
        {
            {IDC_EXPLORER, QStringLiteral("browser"), QString(), QRect(7, 7, 271, 130),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"})},
            {IDC_LOCATION, QStringLiteral("static"), U8(u8"下载位置"), QRect(7, 144, 271, 10), kLabel},
            {IDC_PROGRESS, QStringLiteral("msctls_progress32"), QString(), QRect(7, 155, 271, 14),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_BORDER"})},
            {IDC_INFO, QStringLiteral("static"), U8(u8"下载信息"), QRect(7, 172, 271, 10), kLabel},
            {IDC_INSTALL, QStringLiteral("button"), U8(u8"开始安装"), QRect(7, 205, 50, 14), kPushButton},
            {IDC_CHANGE_DIR, QStringLiteral("button"), U8(u8"改变目录"), QRect(60, 205, 50, 14), kPushButton},
            {IDC_OPEN_DIR, QStringLiteral("button"), U8(u8"打开目录"), QRect(113, 205, 50, 14), kPushButton},
            {IDC_MD5, QStringLiteral("edit"), QString(), QRect(50, 187, 128, 12),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "ES_LEFT", "ES_AUTOHSCROLL", "ES_READONLY"})},
            {IDC_STATIC, QStringLiteral("static"), U8(u8"MD5校验码"), QRect(7, 187, 40, 8), kLabel},
            {IDC_SAVE_TORRENT, QStringLiteral("button"), U8(u8"保存种子"), QRect(228, 205, 50, 14), kPushButton},
            // The height includes the drop-down list.
            {IDC_SPEED_LIMIT, QStringLiteral("combobox"), QString(), QRect(236, 185, 42, 58),
             Styles({"WS_CHILD", "WS_VISIBLE", "WS_VSCROLL", "WS_TABSTOP", "CBS_DROPDOWN", "CBS_SORT"})},
            {IDC_STATIC, QStringLiteral("static"), U8(u8"速度限制"), QRect(198, 187, 36, 9), kLabel},
        },
    };
    return dialog;
}

// The command numbers, not the positions, identify the items, so entries can be reordered without
// changing what they mean.
const PopupMenu& TrayMenu()
{
    static const PopupMenu menu{
        QStringLiteral("TrayMenu"),
        {
            {ID_MENU_SHOW_MAIN_WINDOW, U8(u8"显示主窗口")},
            {ID_MENU_EXIT, U8(u8"退出")},
        },
    };
    return menu;
}

QString LoadString(int id)
{
    switch (id) {
    // The ampersand marks the following letter as the menu item's access key.
    case IDS_ABOUTBOX: return QStringLiteral("&About Quillfen...");
    case IDP_SOCKETS_INIT_FAILED: return QStringLiteral("Windows sockets initialization failed.");
    default: return QString();
    }
}

// Needs the GUI application to exist, since it makes pixmaps. All eight pictures are decoded on
// each call, so a caller that needs the icon often should keep it.
QIcon ProgramIcon()
{
    // Each size has its own drawing, so the small ones stay sharp. Read as
    // the PNG pictures they are: a resource name without a suffix would have
    // Qt guess its type from the content and ask its image and icon plugins.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Size 16, for example, is read from :/ICON/128/16.
        QImageReader reader(QStringLiteral(":/ICON/128/%1").arg(size), "png");
        // A picture that cannot be read gives a null pixmap, which QIcon leaves out, so the icon
        // then lacks that size without any error.
        icon.addPixmap(QPixmap::fromImageReader(&reader));
    }
    return icon;
}

}  // namespace ProgramResources
