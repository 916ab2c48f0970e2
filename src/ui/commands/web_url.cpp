#include "ui/commands/web_url.h"

#include "platform/text.h"
#include "platform/utf8.h"
#include "ui/commands/video_search.h"

namespace sonarel::ui {
namespace {

// Characters that must not be in a URL handed to the shell: every Unicode White_Space
// character, the controls (Cc), the bidirectional controls that make a URL read other
// than it is, and the double quote that would end a quoted argument.
bool is_forbidden(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F)    // C0, DEL, C1
         || c == '"' || platform::is_unicode_white_space(c)
         || c == 0x061C                           // Arabic letter mark
         || c == 0x200E || c == 0x200F            // left-to-right and right-to-left marks
         || (c >= 0x202A && c <= 0x202E)          // embeddings and overrides
         || (c >= 0x2066 && c <= 0x2069);         // isolates
}

}  // namespace

bool is_web_url(std::string_view url) {
  std::string_view rest;
  if (platform::starts_with_ignoring_ascii_case(url, "https://")) {
    rest = url.substr(8);
  } else if (platform::starts_with_ignoring_ascii_case(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // A host must follow the scheme.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  for (std::size_t at = 0; at < url.size();) {
    const platform::DecodedUtf8 decoded = platform::decode_utf8(url, at);
    if (!decoded.well_formed || is_forbidden(decoded.code_point)) return false;
    at += decoded.length;
  }
  return true;
}

std::string url_to_open(const history::Track& track) {
  return is_web_url(track.url) ? track.url : video_search_url(track);
}

}  // namespace sonarel::ui
