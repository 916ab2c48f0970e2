#include "ui/commands/find_command.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "speech/announcer.h"
#include "ui/dialogs/find_dialog.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {
namespace {

constexpr char kNotFound[] = "Not found.";

// Selects the song and focuses the list, which makes a screen reader read its line. Called
// with access given back: the focus moving notifies the main window.
void show_found(HWND history_list, std::size_t index) {
  SendMessageW(history_list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SetFocus(history_list);
}

}  // namespace

void open_find() {
  if (HWND open = open_find_dialog()) {
    SetForegroundWindow(open);
    return;
  }
  const AppState* state = peek_app_state();
  if (state == nullptr) return;
  const HWND owner = state->main_window;
  const std::string last_words = state->find_words;
  state = nullptr;  // the dialog runs a nested message loop
  const HWND focus_before = GetFocus();

  std::optional<std::string> typed = show_find_dialog(owner, last_words);
  if (!typed) return;  // Esc or Cancel: nothing changes
  AppStateAccess again;
  if (!again) return;
  again->find_words = std::move(*typed);
  const history::SearchWords words = history::search_words(again->find_words);
  if (words.empty()) return;  // nothing to look for, nothing to say
  const auto found = history::find_track(again->history.entries, words, 0, history::SearchDirection::older);
  const HWND history_list = again->history_list;
  again.release();
  if (found) {
    show_found(history_list, *found);
    return;
  }
  if (focus_before != nullptr && IsChild(owner, focus_before)) SetFocus(focus_before);
  speech::announce(kNotFound);
}

void find_again(history::SearchDirection direction) {
  AppStateAccess state;
  if (!state) return;
  const history::SearchWords words = history::search_words(state->find_words);
  if (words.empty()) {
    state.release();
    open_find();
    return;
  }
  // From the song after the selection; without one, from the newest (F3) or the oldest (Shift+F3).
  const std::size_t count = state->history.entries.size();
  const LRESULT selection = SendMessageW(state->history_list, LB_GETCURSEL, 0, 0);
  const bool selected = selection >= 0 && static_cast<std::size_t>(selection) < count;
  const auto at = static_cast<std::size_t>(selection);
  std::optional<std::size_t> start;
  if (direction == history::SearchDirection::older) {
    start = selected ? at + 1 : 0;
  } else if (selected ? at > 0 : count > 0) {
    start = selected ? at - 1 : count - 1;
  }
  const auto found = start ? history::find_track(state->history.entries, words, *start, direction) : std::nullopt;
  const HWND history_list = state->history_list;
  state.release();
  if (found) {
    show_found(history_list, *found);
    return;
  }
  speech::announce(kNotFound);
}

}  // namespace sonarel::ui
