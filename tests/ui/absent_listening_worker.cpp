// These tests replace the worker start, so the worker never runs. This definition stands in
// only while the build has no recognition client and hence no program worker to link.
#include "listening/listening_worker.h"

namespace sonarel::listening {

void listening_worker(HWND, std::uint64_t, StopFlag) {}

}  // namespace sonarel::listening
