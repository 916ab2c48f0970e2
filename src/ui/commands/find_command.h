#pragma once

// Finding songs in the history by words: Ctrl+F (and "Find…" in the history menu) asks for
// them and moves to the newest song that holds them; F3 and Shift+F3 move to the next older
// and newer one. The song found gets the focus, so that a screen reader reads it; none found
// is said ("Not found.") and leaves the list as it was.

#include "history/line_search.h"

namespace sonarel::ui {

// The Find dialog, then the newest song holding its words. Called without AppState access held.
void open_find();

// The next song holding the last words, from the selection towards the older or the newer
// songs, without wrapping round; the Find dialog when no words were looked for yet. Called
// without AppState access held.
void find_again(history::SearchDirection direction);

}  // namespace sonarel::ui
