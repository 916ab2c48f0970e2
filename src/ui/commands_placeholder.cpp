// Do-nothing hooks until the history commands and the About box exist; delete this file
// when they land.
#include "ui/about_box.h"
#include "ui/history_commands.h"

namespace sonarel::ui {

void run_history_command(int) {}
void show_history_context_menu(LPARAM) {}
void show_about_box(HWND) {}

}  // namespace sonarel::ui
