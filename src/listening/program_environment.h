#pragma once

#include "listening/file_recognition.h"
#include "listening/recognition_loop.h"

namespace sonarel::listening {

// The program's own run: each source through WASAPI, the recognition service, and real
// sleeps.
LoopEnvironment program_environment();

// The program's own file runs: files decoded through Media Foundation on the calling
// thread (which it joins to COM's multithreaded apartment while a file is open), and
// the recognition service.
FileEnvironment program_file_environment();

}  // namespace sonarel::listening
