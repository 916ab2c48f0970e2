/*
 * Tells a new play of a song from one already logged, by its normalised title and artist, then by
 * its start time.
 */
#include "listening/song_log.h"

#include <cmath>
#include <utility>

#include "platform/text.h"

namespace sonarel::listening {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string collapse(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (is_space(c)) {
      space = !out.empty();
      continue;
    }
    // Written only ahead of a kept character, so trailing white space disappears.
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return platform::ascii_lower(out);
}

}  // namespace

std::string song_key(std::string_view title, std::string_view artist) {
  // collapse() leaves no newline inside either part, so the separator cannot be mistaken for text.
  return collapse(title) + '\n' + collapse(artist);
}

bool SongLog::log_if_new(std::string_view title, std::string_view artist, std::optional<double> start) {
  std::string key = song_key(title, artist);
  if (key == last_logged_) {
    const bool same_play = start && last_start_ && std::abs(*start - *last_start_) <= kSamePlaySeconds;
    if (!parted_ || same_play) {
      // Without a new start, the earlier one stays for later comparisons.
      if (start) last_start_ = start;
      parted_ = false;
      return false;
    }
  }
  last_logged_ = std::move(key);
  last_start_ = start;
  parted_ = false;
  return true;
}

}  // namespace sonarel::listening
