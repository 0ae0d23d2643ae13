#pragma once

// Numbers by which the program's resources and controls are known.
namespace ResourceId {

constexpr int IDM_ABOUTBOX = 16;  // system-menu command of the About item
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_QUILLFEN_DIALOG = 102;
constexpr int IDP_SOCKETS_INIT_FAILED = 103;
constexpr int IDR_MAINFRAME = 128;  // the icon
constexpr int IDR_TRAYMENU = 130;   // the tray menu, also the tray icon's identifier
constexpr int IDR_TORRENT = 130;    // resource type "TORRENT"

constexpr int IDT_REFRESH = 1001;
constexpr int WM_TRAYNOTIFY = 1124;

constexpr int IDC_EXPLORER = 1007;
constexpr int IDC_PROGRESS = 1008;
constexpr int IDC_LOCATION = 1009;
constexpr int IDC_INFO = 1010;
constexpr int IDC_INSTALL = 1012;
constexpr int IDC_CHANGE_DIR = 1014;
constexpr int IDC_OPEN_DIR = 1015;
constexpr int IDC_MD5 = 1016;
constexpr int IDC_SAVE_TORRENT = 1017;
constexpr int IDC_SPEED_LIMIT = 1018;
constexpr int IDC_STATIC = -1;
constexpr int IDOK = 1;

constexpr int ID_MENU_SHOW_MAIN_WINDOW = 32773;
constexpr int ID_MENU_EXIT = 32774;

}  // namespace ResourceId
