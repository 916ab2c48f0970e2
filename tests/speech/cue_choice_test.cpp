// Which cue marks each moment of a run: how it started × sonarel in front or not × its
// source × the moment, and the setting.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "speech/cue_choice.h"

namespace sonarel::speech {

std::ostream& operator<<(std::ostream& out, Cue cue) {
  switch (cue) {
    case Cue::listening_started:
      return out << "listening started";
    case Cue::song_found:
      return out << "song found";
    case Cue::nothing_found:
      return out << "nothing found";
  }
  return out << "?";
}

namespace {

constexpr auto W = RunTrigger::window_key;
constexpr auto K = RunTrigger::global_key;
constexpr auto T = RunTrigger::tray_menu;
constexpr auto STARTED = RunMoment::started;
constexpr auto FOUND = RunMoment::song_found;
constexpr auto NOTHING = RunMoment::nothing_found;
constexpr std::optional<Cue> NONE = std::nullopt;
constexpr std::optional<Cue> START_CUE = Cue::listening_started;
constexpr std::optional<Cue> FOUND_CUE = Cue::song_found;
constexpr std::optional<Cue> NOTHING_CUE = Cue::nothing_found;

struct CueCase {
  RunTrigger trigger;
  bool in_front;
  CueSource source;
  RunMoment moment;
  std::optional<Cue> expected;
};

const CueCase kCueCases[] = {
    // A key in the window, in front: the screen reader speaks, no cue.
    {W, true, CueSource::microphone, STARTED, NONE},
    {W, true, CueSource::microphone, FOUND, NONE},
    {W, true, CueSource::microphone, NOTHING, NONE},
    {W, true, CueSource::file, FOUND, NONE},
    {W, true, CueSource::keep_microphone, FOUND, NONE},
    // Started in the window, the user elsewhere by the time the run ends.
    {W, false, CueSource::microphone, FOUND, FOUND_CUE},
    {W, false, CueSource::microphone, NOTHING, NOTHING_CUE},
    {W, false, CueSource::this_computer, FOUND, FOUND_CUE},
    {W, false, CueSource::this_computer, NOTHING, NOTHING_CUE},
    {W, false, CueSource::file, NOTHING, NOTHING_CUE},
    {W, false, CueSource::keep_microphone, FOUND, FOUND_CUE},
    // A global key: cues even with sonarel in front.
    {K, false, CueSource::microphone, STARTED, START_CUE},
    {K, false, CueSource::microphone, FOUND, FOUND_CUE},
    {K, false, CueSource::microphone, NOTHING, NOTHING_CUE},
    {K, true, CueSource::microphone, STARTED, START_CUE},
    {K, true, CueSource::microphone, FOUND, FOUND_CUE},
    {K, true, CueSource::microphone, NOTHING, NOTHING_CUE},
    // This computer's sound: the start's cue would be recorded by the capture opening
    // under it; the end's cue plays once the capture is closed.
    {K, false, CueSource::this_computer, STARTED, NONE},
    {K, false, CueSource::this_computer, FOUND, FOUND_CUE},
    {K, true, CueSource::this_computer, NOTHING, NOTHING_CUE},
    // Keeping listening to this computer's sound: never a cue, it would be recorded.
    {W, false, CueSource::keep_this_computer, STARTED, NONE},
    {W, false, CueSource::keep_this_computer, FOUND, NONE},
    {W, false, CueSource::keep_this_computer, NOTHING, NONE},
    {T, false, CueSource::keep_this_computer, FOUND, NONE},
    // Keeping listening to the microphone from the tray's menu, the user elsewhere.
    {T, false, CueSource::keep_microphone, STARTED, START_CUE},
    {T, false, CueSource::keep_microphone, FOUND, FOUND_CUE},
    // The tray's menu puts sonarel in front while it is open.
    {T, true, CueSource::microphone, STARTED, NONE},
    {T, false, CueSource::microphone, FOUND, FOUND_CUE},
};

TEST(CueChoice, EachMomentGetsTheCueOfItsSituation) {
  int index = 0;
  for (const CueCase& c : kCueCases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    EXPECT_EQ(choose_cue({.cues_on = true, .trigger = c.trigger, .in_front = c.in_front, .source = c.source,
                          .moment = c.moment}),
              c.expected);
  }
}

TEST(CueChoice, WithTheSettingOffNoCuePlays) {
  for (const CueCase& c : kCueCases) {
    EXPECT_EQ(choose_cue({.cues_on = false, .trigger = c.trigger, .in_front = c.in_front, .source = c.source,
                          .moment = c.moment}),
              NONE);
  }
}

}  // namespace
}  // namespace sonarel::speech
