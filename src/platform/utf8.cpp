/*
 * Decodes, encodes, checks and repairs UTF-8. The checking and repairing loops step through the
 * text by the length decode_utf8 returns, which is at least 1 even for a bad byte, so they always
 * end.
 */
#include "platform/utf8.h"

namespace sonarel::platform {

DecodedUtf8 decode_utf8(std::string_view text, std::size_t at) {
  // A failure takes one byte only, so decoding resumes at the very next one and a good character
  // after a cut sequence is kept: E2 82 41 gives two failures, then "A".
  constexpr DecodedUtf8 kMalformed{0xFFFD, 1, false};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kMalformed;
  }
  // `at` is inside the text, so the subtraction cannot wrap.
  if (text.size() - at < length) return kMalformed;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return kMalformed;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kMalformed;
  return {value, length, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example, 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const DecodedUtf8 decoded = decode_utf8(text, at);
    if (!decoded.well_formed) return false;
    at += decoded.length;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const DecodedUtf8 decoded = decode_utf8(text, at);
    if (decoded.well_formed) {
      result.append(text, at, decoded.length);
    } else {
      // Three bytes stand in for one here, so the result can outgrow the reserved size.
      result += "\xEF\xBF\xBD";
    }
    at += decoded.length;
  }
  return result;
}

}  // namespace sonarel::platform
