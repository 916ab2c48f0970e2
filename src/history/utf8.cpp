/*
 * Checks and repairs UTF-8 by walking the text one sequence at a time. Both functions share the
 * same test of a sequence, so whatever one accepts the other copies unchanged.
 */
#include "history/utf8.h"

#include <cstddef>

#include "platform/utf8.h"

namespace sonarel::history {
namespace {

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0 when there is none.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const platform::DecodedUtf8 decoded = platform::decode_utf8(text, at);
  return decoded.well_formed ? decoded.length : 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) {
      // Three bytes, U+FFFD in UTF-8, stand in for one, so the result can outgrow the reservation.
      result += "\xEF\xBF\xBD";
      // Moves on by a single byte, so a good character right after a stray byte is kept.
      ++at;
    } else {
      result.append(text, at, length);
      at += length;
    }
  }
  return result;
}

}  // namespace sonarel::history
