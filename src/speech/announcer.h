#pragma once

#include <windows.h>

#include <string_view>

namespace sonarel::speech {

// Once, after the main window is shown.
void create_announcer(HWND main_window, HWND status_label);
// Shows the text in the status line and raises it for screen readers. UI thread only.
void announce(std::string_view text);

}  // namespace sonarel::speech
