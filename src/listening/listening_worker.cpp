#include "listening/listening_worker.h"

#include "listening/program_environment.h"
#include "listening/worker_run.h"

namespace sonarel::listening {

void listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag) {
  run_listening_worker(window, generation, std::move(stop_flag), program_environment());
}

}  // namespace sonarel::listening
