#pragma once

// The songs keeping listening has logged: a found song is logged unless it is the one
// logged last and nothing parted them (long silence, another song).

#include <string>
#include <string_view>

namespace sonarel::listening {

class SongLog {
 public:
  // True when the song goes into the log, which makes it the last logged.
  bool log_if_new(std::string_view title, std::string_view artist);
  // Long silence: the song logged last, if it plays again, is another play.
  void part() { parted_ = true; }

 private:
  std::string last_logged_;
  bool parted_ = false;
};

// Title and artist as the log compares them: trimmed, inner white space collapsed to one
// space, ASCII letters lower case.
std::string song_key(std::string_view title, std::string_view artist);

}  // namespace sonarel::listening
