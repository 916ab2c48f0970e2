/*
 * Mirrors state.history.entries in the list box, and after a reload finds the previously selected
 * song again. Both functions treat list position i as entries[i], so entries must not change
 * without a refill.
 */
#include "ui/history_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "history/history_merge.h"
#include "history/list_lines.h"
#include "platform/windows/utf16.h"
#include "ui/app_state.h"

namespace sonarel::ui {

void refill_history_list(AppState& state) {
  SendMessageW(state.history_list, LB_RESETCONTENT, 0, 0);
  if (state.history.entries.empty()) return;
  for (const history::Track& track : state.history.entries) {
    const std::wstring line = platform::to_utf16(history::display_line(track));
    SendMessageW(state.history_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(state.history_list, LB_SETCURSEL, 0, 0);
}

void refresh_history_list(AppState& state) {
  const LRESULT selected = SendMessageW(state.history_list, LB_GETCURSEL, 0, 0);
  // The key is taken before refresh(), which can move or remove entries; an index saved here could
  // then point to another song.
  std::optional<history::TrackKey> selected_song;
  // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected.
  if (selected >= 0 && static_cast<std::size_t>(selected) < state.history.entries.size()) {
    selected_song = history::key_of(state.history.entries[static_cast<std::size_t>(selected)]);
  }
  if (!state.history.refresh()) return;
  refill_history_list(state);
  if (!selected_song) return;
  const auto& entries = state.history.entries;
  const auto found = std::ranges::find_if(
      entries, [&](const history::Track& track) { return history::key_of(track) == *selected_song; });
  // If the song is gone, the first item stays selected, as the refill left it.
  if (found != entries.end()) {
    SendMessageW(state.history_list, LB_SETCURSEL, static_cast<WPARAM>(found - entries.begin()), 0);
  }
}

}  // namespace sonarel::ui
