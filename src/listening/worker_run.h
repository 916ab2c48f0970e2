#pragma once

#include <windows.h>

#include <cstdint>

#include "listening/listening_worker.h"
#include "listening/recognition_loop.h"

namespace sonarel::listening {

// listening_worker over a given environment: runs the loop, posts WM_LISTEN_STATUS after
// each unsuccessful attempt that is not the last and WM_LISTEN_RESULT at the end.
void run_listening_worker(HWND window, std::uint64_t generation, StopFlag stop_flag,
                          const LoopEnvironment& environment);

}  // namespace sonarel::listening
