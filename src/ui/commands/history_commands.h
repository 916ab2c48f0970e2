#pragma once

// The history list's commands, reached from the list keys, the context menu and a
// double-click.

#include <windows.h>

#include <cstddef>
#include <optional>

#include "history/track.h"
#include "ui/commands/history_menu_items.h"

namespace sonarel::ui {

// Runs one of the history's commands: the song commands on the list's current selection,
// CMD_CLEAR and CMD_EXPORT on the whole history, CMD_FIND and CMD_SETTINGS their dialogs.
// Called without AppState access held.
void run_history_command(int command);

// The list's current selection and a copy of its track; nothing when AppState is not
// available or the list has no selection inside the history.
struct SelectedTrack {
  std::size_t index;
  history::Track track;
};
std::optional<SelectedTrack> selected_track();

}  // namespace sonarel::ui
