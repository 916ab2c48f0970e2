#pragma once

#include <span>
#include <string>

namespace sonarel::platform {

// True when any argument (the program path included) is exactly "--listen-once", byte for byte.
bool wants_listen_once(std::span<const std::string> arguments);

}  // namespace sonarel::platform
