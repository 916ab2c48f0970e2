#pragma once

#include <string_view>

namespace sonarel::platform {

// Whether `text` holds a NUL byte. The JSON reader takes a NUL for the end of its input
// and ignores whatever follows, so a document is checked for one before it is parsed: a
// raw NUL is never valid JSON (inside a string it must be written as \u0000).
inline bool holds_nul_byte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace sonarel::platform
