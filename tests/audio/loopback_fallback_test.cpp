#include "audio/loopback_fallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonarel::audio {
namespace {

TEST(RecordsTheOutput, KnowsTheNamesOfInputsThatRecordTheOutput) {
  const std::pair<const char*, bool> cases[] = {
      {"Stereo Mix (Realtek(R) Audio)", true},
      {"STEREO MIX", true},
      {"Stereomix (Realtek High Definition Audio)", true},
      {"What U Hear (Sound Blaster)", true},
      {"Wave Out Mix", true},
      {"Mezcla est\xC3\xA9reo (Realtek Audio)", true},
      {"Mixage st\xC3\xA9r\xC3\xA9o", true},
      {"Monitor of Built-in Audio Analog Stereo", true},
      {"Loopback Audio", true},
      {"Microphone (USB Audio Device)", false},
      {"Line In", false},
      {"PulseAudio", false},
      {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(records_the_output(name), expected) << name;
}

TEST(ChooseOutputRecorder, PrefersTheOneNamingTheDefaultOutputElseTheFirst) {
  struct Case {
    std::vector<std::string> inputs;
    std::string default_output;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      // PulseAudio: the monitor of the default output, wherever it stands.
      {{"Microphone", "Monitor of Room", "Monitor of Speakers"}, "Speakers", 2},
      {{"Monitor of Speakers", "Monitor of Room"}, "Room", 1},
      {{"monitor of speakers"}, "SPEAKERS", 0},
      // Nothing names the output (Wine's default device is called "PulseAudio"): the first.
      {{"Microphone", "Monitor of Speakers", "Monitor of Room"}, "PulseAudio", 1},
      {{"Stereo Mix (Realtek(R) Audio)"}, "Speakers (Realtek(R) Audio)", 0},
      {{"Monitor of Speakers"}, "", 0},
      // An input that names the output but does not record it is no choice.
      {{"Speakers microphone", "Stereo Mix"}, "Speakers", 1},
      {{"Microphone", "Line In"}, "Speakers", std::nullopt},
      {{}, "Speakers", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_output_recorder(c.inputs, c.default_output), c.expected) << c.default_output;
  }
}

}  // namespace
}  // namespace sonarel::audio
