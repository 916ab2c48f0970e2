#pragma once

// The songs keeping listening has logged: a found song is logged unless it is the one
// logged last and nothing parted them (long silence, another song). A song that the service
// places where the play logged last would be by now (the clock counts quiet and lost sound
// alike) is that play going on, whatever parted them: a stall of the process leaves a long
// quiet inside one play.

#include <optional>
#include <string>
#include <string_view>

namespace sonarel::listening {

class SongLog {
 public:
  // Two starts of a song this close are one play.
  static constexpr double kSamePlaySeconds = 3.0;

  // True when the song goes into the log, which makes it the last logged. `start` is where
  // on the policy's clock the play began, when the service said where in the song it was.
  bool log_if_new(std::string_view title, std::string_view artist, std::optional<double> start = std::nullopt);
  // Long silence: the song logged last, if it plays again, is another play.
  void part() { parted_ = true; }
  // Whether long silence came since the song logged last.
  [[nodiscard]] bool parted() const { return parted_; }

 private:
  std::string last_logged_;
  std::optional<double> last_start_;
  bool parted_ = false;
};

// Title and artist as the log compares them: trimmed, inner white space collapsed to one
// space, ASCII letters lower case.
std::string song_key(std::string_view title, std::string_view artist);

}  // namespace sonarel::listening
