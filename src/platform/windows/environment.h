#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonarel::platform {

// The process's environment variable (the name is matched without regard to case, as
// Windows does), as UTF-8; nothing when it is not set, empty when it is set but empty.
std::optional<std::string> environment_variable(std::string_view name);

// The full path of the running program's executable file; empty when Windows cannot say.
std::wstring executable_path();

}  // namespace sonarel::platform
