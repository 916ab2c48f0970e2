#pragma once

// The history list's commands and its context menu, reached from the message loop and
// the main window procedure.

#include <windows.h>

#include <cstddef>
#include <optional>

#include "history/track.h"
#include "ui/history_command_ids.h"

namespace sonarel::ui {

// Runs one of CMD_OPEN .. CMD_CLEAR on the list's current selection. Called without
// AppState access held.
void run_history_command(int command);
// WM_CONTEXTMENU of the main window, given the message's lParam. Called without
// AppState access held.
void show_history_context_menu(LPARAM lparam);

// The list's current selection and a copy of its track; nothing when AppState is not
// available or the list has no selection inside the history.
struct SelectedTrack {
  std::size_t index;
  history::Track track;
};
std::optional<SelectedTrack> selected_track();

// Where the context menu opens, in screen coordinates: at the mouse position carried by
// lparam, or, when the menu was asked for from the keyboard (both halves 0xFFFF), 20 pixels
// right of list item `item`'s left edge at its bottom edge.
POINT history_menu_position(HWND history_list, int item, LPARAM lparam);

}  // namespace sonarel::ui
