#pragma once

#include <windows.h>

namespace sonarel::ui {

// WM_CONTEXTMENU of the main window, given the message's lParam: the history menu at the
// selection, whose choice runs as a history command. Called without AppState access held.
void show_history_context_menu(LPARAM lparam);

// Where the context menu opens, in screen coordinates: at the mouse position carried by
// lparam, or, when the menu was asked for from the keyboard (both halves 0xFFFF), 20 pixels
// right of list item `item`'s left edge at its bottom edge.
POINT history_menu_position(HWND history_list, int item, LPARAM lparam);

}  // namespace sonarel::ui
