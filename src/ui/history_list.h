#pragma once

namespace sonarel::ui {

struct AppState;

// Rebuilds the history list box from state.history.entries and selects item 0 when
// there are entries.
void refill_history_list(AppState& state);

// Takes in what other sonarels saved to the history file since this one last read it;
// when that changed the list, rebuilds it with the same song selected (the first when
// that song is gone).
void refresh_history_list(AppState& state);

}  // namespace sonarel::ui
