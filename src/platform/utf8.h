#pragma once

#include <cstddef>
#include <string>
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

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

// True when every byte belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by
// U+FFFD, so that whatever is written can be read back.
std::string valid_utf8(std::string_view text);

}  // namespace sonarel::platform
