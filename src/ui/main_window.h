#pragma once

// The main window: start-up, its window procedure and the message loop.

#include <windows.h>

#include <functional>

#include "history/history.h"

namespace sonarel::ui {

// Start-up from OLE to the focused Recognise button, in the program's order: the window,
// its four controls and font, the history (given by open_history), the AppState slot,
// the list and layout, showing the window and the announcer. Returns the main window.
HWND start_main_window(const std::function<history::History()>& open_history);

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The program's keys (Esc, F1, F5 and the list keys); true when the message was consumed.
bool handle_program_key(const MSG& msg);
// One message of the loop: the program's keys, then the dialog keys, then dispatch.
void process_message(MSG& msg);
// Runs the message loop until the quit message (or an error); returns the exit code.
int run_message_loop();

// The main window's saved focus, restored on activation; empty until the first
// deactivation. Forgotten only by tests that start the window again.
void forget_saved_focus();

}  // namespace sonarel::ui
