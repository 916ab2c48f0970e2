#pragma once

#include <string>
#include <string_view>

namespace sonarel::platform {

// The dash between artist and title, and the same with a space on either side.
inline constexpr char32_t kEnDash = U'\u2013';
inline constexpr std::string_view kEnDashSeparator = " \u2013 ";

// Whether a code point has the Unicode White_Space property.
constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text with the ASCII capitals A-Z made small; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// True when the text starts with `lower_prefix` (given in small letters), ASCII letters
// compared without regard to case.
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix);

// The text without leading and trailing spaces, tabs, carriage returns and line feeds.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace sonarel::platform
