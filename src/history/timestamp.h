#pragma once

#include <string>

namespace sonarel::history {

// The current local date and time as "%Y-%m-%dT%H:%M:%S".
std::string local_timestamp();

}  // namespace sonarel::history
