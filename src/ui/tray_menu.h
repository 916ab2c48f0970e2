#pragma once

// The notification-area icon's menu and what its commands do. The commands reach the
// main window as WM_COMMAND with these ids.

#include <windows.h>

namespace sonarel::ui {

constexpr int ID_TRAY_RECOGNISE = 201;
constexpr int ID_TRAY_RECOGNISE_SYSTEM = 202;
constexpr int ID_TRAY_SHOW = 203;
constexpr int ID_TRAY_EXIT = 204;

// The menu at the point the shell gave (the icon, or the mouse); its choice is posted to
// the window as a command. Runs a nested message loop.
void show_tray_menu(HWND window, POINT at);
// Brings the window back: restored when minimised, shown, in front.
void show_main_window(HWND window);
// Runs a menu command; false for ids that are not the menu's.
bool run_tray_command(HWND window, int id);

}  // namespace sonarel::ui
