/*
 * Rebuilds the list box from the history's entries in their order, then selects the first.
 */
#include "ui/window/history_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "history/history_merge.h"
#include "history/list_lines.h"
#include "platform/windows/utf16.h"
#include "ui/window/app_state.h"

namespace sonarel::ui {

void refill_history_list(AppState& state) {
  SendMessageW(state.history_list, LB_RESETCONTENT, 0, 0);
  if (state.history.entries.empty()) return;
  for (const history::Track& track : state.history.entries) {
    const std::wstring line = platform::to_utf16(history::display_line(track));
    // Item n is entry n only while the list box does not sort; show_entries turns the selected
    // index into an entry.
    SendMessageW(state.history_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SendMessageW(state.history_list, LB_SETCURSEL, 0, 0);
}


}  // namespace sonarel::ui
