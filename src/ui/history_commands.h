#pragma once

// The history list's commands and its context menu, reached from the message loop and
// the main window procedure.

#include <windows.h>

namespace sonarel::ui {

constexpr int CMD_OPEN = 1;
constexpr int CMD_SEARCH_VIDEO = 2;
constexpr int CMD_COPY_ARTIST_TITLE = 3;
constexpr int CMD_COPY_TITLE = 4;
constexpr int CMD_DELETE = 5;
constexpr int CMD_CLEAR = 6;

// Runs one of CMD_OPEN .. CMD_CLEAR on the list's current selection. Called without
// AppState access held.
void run_history_command(int command);
// WM_CONTEXTMENU of the main window, given the message's lParam. Called without
// AppState access held.
void show_history_context_menu(LPARAM lparam);

}  // namespace sonarel::ui
