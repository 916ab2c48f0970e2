#pragma once

#include <string>
#include <string_view>

namespace sonarel::platform {

// UTF-8 <-> UTF-16 at the edge of every Windows call. Invalid input is replaced, never rejected.
std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace sonarel::platform
