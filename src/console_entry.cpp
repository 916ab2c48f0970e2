#include "entry.h"

// Until the console mode exists, the program only starts and exits.
int run_console_mode() { return 0; }
