#pragma once

#include "listening/recognition_loop.h"

namespace sonarel::listening {

// The program's own run: each source through WASAPI, the recognition service, and real
// sleeps.
LoopEnvironment program_environment();

}  // namespace sonarel::listening
