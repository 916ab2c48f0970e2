/*
 * Compares the arguments one by one with a fixed option, stopping at the first match; an empty
 * list gives false.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <string_view>

namespace sonarel::platform {

bool wants_listen_once(std::span<const std::string> arguments) {
  constexpr std::string_view option = "--listen-once";
  return std::ranges::any_of(arguments, [&](const std::string& argument) { return argument == option; });
}

}  // namespace sonarel::platform
