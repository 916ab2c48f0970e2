#include "console/console_stop.h"

namespace sonarel::console {
namespace {

// The handler runs on a thread of its own that Windows starts; it only reaches these.
std::atomic<bool> g_stop{false};
HANDLE g_ended = nullptr;

// When the console closes, Windows ends the process once the handler returns (or after
// about five seconds): the handler waits for the run to end first, so its last song is saved.
constexpr DWORD kWaitForTheRun = 4000;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stop.store(true);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_stop.store(true);
      if (g_ended != nullptr) WaitForSingleObject(g_ended, kWaitForTheRun);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

ConsoleStop::ConsoleStop() {
  g_stop.store(false);
  g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

ConsoleStop::~ConsoleStop() {
  run_ended();
  SetConsoleCtrlHandler(on_console_event, FALSE);
  // The handle stays open: a handler still waiting on it may run on another thread.
}

const std::atomic<bool>& ConsoleStop::flag() const { return g_stop; }

void ConsoleStop::run_ended() {
  if (g_ended != nullptr) SetEvent(g_ended);
}

}  // namespace sonarel::console
