#pragma once

#include <cstddef>
#include <string_view>

namespace sonarel::platform {

struct DecodedUtf8 {
  char32_t code_point;  // U+FFFD when the bytes are not well-formed
  std::size_t length;   // bytes taken: the sequence, or 1 for a byte that starts none
  bool well_formed;
};

// Decodes the UTF-8 sequence that starts at `at` (which must be inside text). Overlong
// forms, surrogates, values above U+10FFFF and cut sequences are not well-formed.
DecodedUtf8 decode_utf8(std::string_view text, std::size_t at);

}  // namespace sonarel::platform
