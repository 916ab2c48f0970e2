#pragma once

// The notification-area icon's menu and what its commands do. The commands reach the
// main window as WM_COMMAND with their ids (ui/command_ids.h).

#include <windows.h>

#include "ui/window/command_ids.h"

namespace sonarel::ui {

// The menu at the point the shell gave (the icon, or the mouse); its choice is posted to
// the window as a command. While a run is going on, its first item stops the run and
// says so, and the second is unavailable. Runs a nested message loop.
void show_tray_menu(HWND window, POINT at);
// Brings the window back: restored when minimised, shown, in front.
void show_main_window(HWND window);
// Runs a menu command; false for ids that are not the menu's.
bool run_tray_command(HWND window, int id);

}  // namespace sonarel::ui
