/*
 * Hands the window its worker starter and a history opener, then runs the message loop.
 */
#include "entry.h"
#include "history/history.h"
#include "ui/listening_controller.h"
#include "ui/main_window.h"

int run_window_mode() {
  sonarel::ui::replace_worker_start(sonarel::ui::start_worker_thread);
  sonarel::ui::start_main_window([] { return sonarel::history::History::open(); });
  return sonarel::ui::run_message_loop();
}
