#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace sonarel::ui::testing {

using Step = std::function<void()>;

// Runs the program's own message loop while the steps run one by one, each from a message
// posted behind whatever the previous step posted, so that a step runs after the program
// has handled the previous step's keys, inside whatever loop is active then (the main loop,
// a menu, a message box or the About box). The loop ends after the last step.
void run_steps(std::vector<Step> steps);

// From a step: runs the call after the step, as a posted message of its own, so that a
// call that runs a nested message loop (a message box, the About box) lets the next steps
// run inside that loop.
void post_call(std::function<void()> call);

// Posts a key press (WM_KEYDOWN then WM_KEYUP) to a window, with Ctrl and Shift held as
// given in this thread's keyboard state while it is handled.
void post_key(HWND window, WPARAM key, bool control = false, bool shift = false);
// Sets this thread's Ctrl and Shift state as GetKeyState reports it.
void set_modifiers(bool control, bool shift);

// The visible popup menu window of this thread, if one is open.
HWND open_popup_menu();
// The text of a window.
std::wstring window_text(HWND window);

}  // namespace sonarel::ui::testing
