/*
 * Does one console run on the calling thread; output stays alive until the run returns, so the
 * callback can hold it by reference.
 */
#include "listening/listen_once.h"

#include "listening/console_run.h"
#include "listening/program_environment.h"
#include "listening/standard_output.h"

namespace sonarel::listening {

int listen_once() {
  StandardOutput output;
  return run_console_once(
      program_environment(), [] { return std::chrono::steady_clock::now(); },
      [&output](std::string_view line) { output.write(line); });
}

}  // namespace sonarel::listening
