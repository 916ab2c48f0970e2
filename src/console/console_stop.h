#pragma once

// Ctrl+C, Ctrl+Break and the closing of the console, turned into a stop flag for a
// console run that goes on until the user ends it.

#include <windows.h>

#include <atomic>

namespace sonarel::console {

class ConsoleStop {
 public:
  // Installs the handler; at most one ConsoleStop lives at a time.
  ConsoleStop();
  // Removes the handler, and lets a closing console end the process.
  ~ConsoleStop();
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

  [[nodiscard]] const std::atomic<bool>& flag() const;
  // The run has ended and saved what it had: a console that is closing may end the process.
  void run_ended();
};

}  // namespace sonarel::console
