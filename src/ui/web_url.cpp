/*
 * Chooses the address to open for a track: its own when that passes as a web address, otherwise a
 * video search made from the track. The check covers the scheme, the character after it and
 * forbidden bytes, and is no full URL parse.
 */
#include "ui/web_url.h"

#include "ui/video_search.h"

namespace sonarel::ui {
namespace {

// Only text is folded to lower case, so prefix must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_forbidden(unsigned char byte) { return byte <= 0x20 || byte == 0x7F || byte == '"'; }

}  // namespace

bool is_web_url(std::string_view url) {
  std::string_view rest;
  if (starts_with_ignoring_case(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_ignoring_case(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // A host must follow the scheme.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  for (const char ch : url) {
    if (is_forbidden(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

std::string url_to_open(const history::Track& track) {
  return is_web_url(track.url) ? track.url : video_search_url(track);
}

}  // namespace sonarel::ui
