/*
 * Carries out the history list's commands against the shared AppState, where an entry and its line
 * in the list box have the same index. Commands that need no song are dispatched first; the others
 * work on a copy of the selected song. Access to AppState is given back before a message box or an
 * announcement made here, so code that takes it again has to check it anew.
 */
#include "ui/commands/history_commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "history/list_lines.h"
#include "speech/announcer.h"
#include "ui/window/app_state.h"
#include "ui/commands/clipboard.h"
#include "ui/commands/find_command.h"
#include "ui/commands/history_export_command.h"
#include "ui/commands/settings_command.h"
#include "ui/window/history_list.h"
#include "ui/window/history_saving.h"
#include "ui/commands/shell_open.h"
#include "ui/commands/video_search.h"
#include "ui/commands/web_url.h"

namespace sonarel::ui {
namespace {

// The index was read under an earlier access, so it is checked again here. track has to be a copy,
// not a reference into entries, because its label is built after the erase.
void delete_entry(std::size_t index, const history::Track& track) {
  AppStateAccess state;
  if (!state) return;
  auto& entries = state->history.entries;
  if (index >= entries.size()) return;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  const std::string message = "Deleted " + history::song_label(track);
  remove_history_line(*state, index);
  if (!entries.empty()) {
    // Selects the song that moved into the gap, or the new last one: deleting index 1 of 5 selects
    // 1, deleting index 4 of 5 selects 3.
    const std::size_t selection = std::min(index, entries.size() - 1);
    SendMessageW(state->history_list, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
  }
  save_history(*state, message + ". History could not be saved");
  state.release();
  speech::announce(message);
}

void clear_history() {
  AppStateAccess state;
  if (!state) return;
  if (state->history.entries.empty()) {
    state.release();
    speech::announce("History is already empty");
    return;
  }
  const HWND owner = state->main_window;
  state.release();  // the message box runs a nested message loop
  const int answer = MessageBoxW(owner, L"Delete all songs from history?", L"Clear history",
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) return;
  // The history can have changed while the question was open; songs added meanwhile are cleared
  // too.
  if (AppStateAccess again; again) {
    again->history.entries.clear();
    // Cleared here whatever the disk says; a failed save is said, and the next one writes it.
    save_history(*again, "History cleared. History could not be saved");
    refill_history_list(*again);
  }
  speech::announce("History cleared");
}

}  // namespace

std::optional<SelectedTrack> selected_track() {
  AppStateAccess state;
  if (!state) return std::nullopt;
  const LRESULT selection = SendMessageW(state->history_list, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives LB_ERR (-1) without a selection, which the cast below would turn into a
  // huge index.
  if (selection < 0) return std::nullopt;
  const auto index = static_cast<std::size_t>(selection);
  if (index >= state->history.entries.size()) return std::nullopt;
  return SelectedTrack{index, state->history.entries[index]};
}

// The commands before selected_track() also work when the list is empty.
void run_history_command(int command) {
  if (command == CMD_CLEAR) {
    clear_history();
    return;
  }
  if (command == CMD_EXPORT) {
    export_history_to_chosen_file();
    return;
  }
  if (command == CMD_SETTINGS) {
    open_settings();
    return;
  }
  if (command == CMD_FIND) {
    open_find();
    return;
  }
  std::optional<SelectedTrack> selected = selected_track();
  if (!selected) {
    speech::announce("No song selected");
    return;
  }
  const history::Track& track = selected->track;
  switch (command) {
    case CMD_OPEN:
      // Only a web address reaches the shell; anything else is searched for instead.
      open_in_shell(url_to_open(track));
      break;
    case CMD_SEARCH_VIDEO:
      open_in_shell(video_search_url(track));
      break;
    case CMD_COPY_ARTIST_TITLE:
      copy_to_clipboard(history::song_label(track));
      break;
    case CMD_COPY_TITLE:
      copy_to_clipboard(track.title);
      break;
    case CMD_DELETE:
      delete_entry(selected->index, track);
      break;
    default:
      break;
  }
}

}  // namespace sonarel::ui
