#include "entry.h"

// Until the main window exists, the program only starts and exits.
int run_window_mode() { return 0; }
