/*
 * Lowers, compares and trims text byte by byte with fixed ASCII rules, so the C locale has no
 * influence and the bytes of multi-byte UTF-8 characters, 0x80 and above, pass unchanged.
 */
#include "platform/text.h"

namespace sonarel::platform {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    // Only `text` is lowered here, so a capital in `lower_prefix` can never match.
    if (lower(text[i]) != lower_prefix[i]) return false;
  }
  return true;
}

// The result points into the caller's bytes and must not outlive them.
std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace sonarel::platform
