#pragma once

// The history list box and state.history.entries, line for line. A long history (keeping
// listening logs 100 000 songs in under a year) is never filled again item by item while
// the list is on screen: a visible list box redraws and rescrolls at every item, which
// takes seconds per thousand. Changes touch the lines that changed.

#include <cstddef>
#include <vector>

#include "history/track.h"

namespace sonarel::ui {

struct AppState;

// Rebuilds the history list box from state.history.entries, without drawing until it is
// full, and selects item 0 when there are entries.
void refill_history_list(AppState& state);

// Shows state.history.entries[index], which has just been put there, as a new line.
void insert_history_line(AppState& state, std::size_t index);

// Takes away the line of the entry just removed from state.history.entries at index.
void remove_history_line(AppState& state, std::size_t index);

// Makes `entries` the history and the list, changing only the lines that differ (or
// refilling, when that is as quick); the song that was selected stays selected where it
// is still there, else the newest is.
void show_history_entries(AppState& state, std::vector<history::Track> entries);

}  // namespace sonarel::ui
