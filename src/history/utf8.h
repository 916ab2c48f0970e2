#pragma once

#include <string>
#include <string_view>

namespace sonarel::history {

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD, so that whatever is written can be read back.
std::string valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace sonarel::history
