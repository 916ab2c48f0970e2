#pragma once

#include <string>
#include <vector>

namespace sonarel::ui::testing {

// What the program handed to the shell on this thread, in order. The test program links
// its own open_in_shell (recording_shell.cpp) in place of the real one, so no browser starts.
std::vector<std::string>& shell_requests();

}  // namespace sonarel::ui::testing
