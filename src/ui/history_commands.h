#pragma once

// The history list's commands and its context menu, reached from the message loop and
// the main window procedure.

#include <windows.h>

#include "ui/history_command_ids.h"

namespace sonarel::ui {

// Runs one of CMD_OPEN .. CMD_CLEAR on the list's current selection. Called without
// AppState access held.
void run_history_command(int command);
// WM_CONTEXTMENU of the main window, given the message's lParam. Called without
// AppState access held.
void show_history_context_menu(LPARAM lparam);

}  // namespace sonarel::ui
