#pragma once

#include <windows.h>

#include <string_view>

#include "speech/channel_choice.h"

namespace sonarel::speech {

// Once, after the main window is shown.
void create_announcer(HWND main_window, HWND status_label);
// Shows the text in the status line and says it through the channel choose_channel picks:
// JAWS's API while JAWS runs, otherwise a UI Automation notification (or nothing, for a
// run started from elsewhere, which its cue marks). Returns the channel it took. UI thread only.
Channel announce(std::string_view text, Announcement what = Announcement::progress);
// True while the user is in sonarel: its main window, or a window it owns (the About box,
// a message box), is the foreground window.
bool main_window_in_front();

}  // namespace sonarel::speech
