#pragma once

// The two modes of the program; each returns the process exit status.
int run_console_mode();
int run_window_mode();
