#pragma once

// The history's export from the window (Ctrl+E and the history menu): the Save dialog,
// then the whole history as CSV into the chosen file.

namespace sonarel::ui {

// Asks for the file through AppState's choose_export_file, writes the history the list
// shows and announces "History exported to <name>." or "Could not export the history:
// <reason>."; a cancelled dialog changes nothing. Called without AppState access held.
void export_history_to_chosen_file();

}  // namespace sonarel::ui
