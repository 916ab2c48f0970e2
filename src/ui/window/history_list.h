#pragma once

namespace sonarel::ui {

struct AppState;

// Rebuilds the history list box from state.history.entries and selects item 0 when
// there are entries.
void refill_history_list(AppState& state);

}  // namespace sonarel::ui
