#pragma once

namespace sonarel::listening {

// The console mode: one listening run without a window, its lines on standard output.
// Returns the process exit status, always 0.
int listen_once();

}  // namespace sonarel::listening
