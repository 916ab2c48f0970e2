#pragma once

// The program's message loop and the keys it handles before dispatching.

#include <windows.h>

namespace sonarel::ui {

// The program's keys (Esc, F1, the F5 keys, Ctrl+O, Ctrl+E, Ctrl+F, F3, Shift+F3, Ctrl+comma and
// the list keys); true when the message was consumed.
bool handle_program_key(const MSG& msg);
// One message of the loop: the program's keys, then the dialog keys, then dispatch.
void process_message(MSG& msg);
// Runs the message loop until the quit message (or an error); returns the exit code.
int run_message_loop();

}  // namespace sonarel::ui
