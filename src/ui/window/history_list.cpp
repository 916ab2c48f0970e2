/*
 * Keeps the history list box in step with state.history.entries, so that line i shows entry i. A
 * change of the whole history is turned into line edits against the old entries, or into a full
 * refill when no edits are given. The single-line functions touch only the list box, so their
 * callers change the entries themselves.
 */
#include "ui/window/history_list.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "history/history_merge.h"
#include "history/list_edits.h"
#include "history/list_lines.h"
#include "platform/windows/utf16.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {
namespace {

// Beyond this many changed lines, one refill with drawing held is quicker than the edits
// one by one, each of which redraws the list.
constexpr std::size_t kMostLineEdits = 200;

// What a line of the list takes on average, for reserving the list box's storage at once.
constexpr std::size_t kLineBytesReserved = 160;

// LB_INSERTSTRING at `position`, or LB_ADDSTRING at the end.
void put_line(HWND list, UINT message, std::size_t position, const history::Track& track) {
  const std::wstring line = platform::to_utf16(history::display_line(track));
  SendMessageW(list, message, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(line.c_str()));
}

void remove_line(HWND list, std::size_t position) {
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(position), 0);
}

}  // namespace

// Rebuilds every line from the entries and selects the first; an empty history leaves the list
// empty with nothing selected.
void refill_history_list(AppState& state) {
  const HWND list = state.history_list;
  const auto& entries = state.history.entries;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (!entries.empty()) {
    // Ten entries, for example, reserve 1600 bytes.
    SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(entries.size()),
                 static_cast<LPARAM>(entries.size() * kLineBytesReserved));
    for (const history::Track& track : entries) put_line(list, LB_ADDSTRING, 0, track);
    SendMessageW(list, LB_SETCURSEL, 0, 0);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Turning drawing back on does not repaint what changed meanwhile, so the whole list is
  // invalidated.
  InvalidateRect(list, nullptr, TRUE);
}

// The entry must already be in the history at this index; at() throws when it is not.
void insert_history_line(AppState& state, std::size_t index) {
  put_line(state.history_list, LB_INSERTSTRING, index, state.history.entries.at(index));
}

void remove_history_line(AppState& state, std::size_t index) {
  remove_line(state.history_list, index);
}

void show_history_entries(AppState& state, std::vector<history::Track> entries) {
  const HWND list = state.history_list;
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // Remembered by song, not line number, because the edits can move it. With no selection
  // LB_GETCURSEL gives -1, and this stays empty.
  std::optional<history::TrackKey> selected_song;
  if (selected >= 0 && static_cast<std::size_t>(selected) < state.history.entries.size()) {
    selected_song = history::key_of(state.history.entries[static_cast<std::size_t>(selected)]);
  }

  // Must come before the move below, which replaces the old entries it compares.
  const auto edits = history::list_edits(state.history.entries, entries, kMostLineEdits);
  state.history.entries = std::move(entries);
  const auto& shown = state.history.entries;
  if (!edits) {
    refill_history_list(state);
  } else {
    for (const history::ListEdit& edit : *edits) {
      if (edit.kind == history::ListEdit::Kind::insert) {
        // The position serves as both the list line and the index into the new entries: inserting
        // X before A, B uses position 0 and shown[0].
        put_line(list, LB_INSERTSTRING, edit.position, shown[edit.position]);
      } else {
        remove_line(list, edit.position);
      }
    }
  }
  if (shown.empty()) return;
  std::size_t selection = 0;
  if (selected_song) {
    const auto found = std::ranges::find_if(shown, [&](const history::Track& track) {
      return track.recognized_at == selected_song->recognized_at && track.title == selected_song->title &&
             track.artist == selected_song->artist;
    });
    if (found != shown.end()) selection = static_cast<std::size_t>(found - shown.begin());
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

}  // namespace sonarel::ui
