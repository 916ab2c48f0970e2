#pragma once

// The Find dialog: the words to look for in the history, with Find and Cancel. A standard
// modal dialog.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace sonarel::ui {

// The dialog's controls: the label just before the edit box, so that it names the box.
constexpr int ID_FIND_LABEL = 311;
constexpr int ID_FIND_WORDS = 312;

inline constexpr wchar_t kFindDialogTitle[] = L"Find";

// Shows the dialog owned by `owner` (disabled meanwhile), its box holding `words` (UTF-8),
// all selected, and returns once it has closed: the words typed, with Find (Enter); none
// with Cancel, Esc or the close box. While one is open, another call brings it forward and
// returns none.
std::optional<std::string> show_find_dialog(HWND owner, std::string_view words);

// The open Find dialog of this thread, if any.
HWND open_find_dialog();

}  // namespace sonarel::ui
