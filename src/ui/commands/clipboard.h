#pragma once

#include <string_view>

namespace sonarel::ui {

// Puts the text on the clipboard as CF_UNICODETEXT and announces "Copied <text>", or
// announces "Could not open the clipboard" whichever step failed.
void copy_to_clipboard(std::string_view text);

}  // namespace sonarel::ui
