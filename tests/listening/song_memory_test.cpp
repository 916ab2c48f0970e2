#include "listening/song_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace sonarel::listening {
namespace {

// A passage: its own mix of six dimensions of the shape, with a little noise.
SoundFeatures passage_step(int passage, int step) {
  SoundFeatures features;
  features.loudness_db = -20;
  std::uint32_t noise = static_cast<std::uint32_t>(step) * 2654435761u + 12345u;
  for (float& v : features.shape) {
    noise = noise * 1664525u + 1013904223u;
    v = 0.15f * static_cast<float>(noise >> 8) / 16777216.0f;
  }
  for (int k : {0, 2, 5, 7, 11, 13}) features.shape[static_cast<std::size_t>(passage + k) % kShapeSize] += 1.0f;
  float norm = 0;
  for (float v : features.shape) norm += v * v;
  for (float& v : features.shape) v /= std::sqrt(norm);
  return features;
}

TEST(SongMemory, TellsAPassageComingBackFromSoundNeverHeardInTheSong) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> played;  // passages and their seconds, from 0
    double since;                                // the song's start
    bool comes_back;
  };
  const Case cases[] = {
      {"the first passage again after a second one", {{3, 60}, {9, 40}, {3, 20}}, 0, true},
      {"a passage the song never played", {{3, 60}, {9, 40}, {21, 20}}, 0, false},
      {"the passage played before the song began", {{3, 60}, {9, 40}, {3, 20}}, 61, false},
      {"too little of the song before the change", {{9, 12}, {3, 20}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongMemory memory;
    double at = 0;
    int step = 0;
    for (const auto& [passage, seconds] : c.played) {
      for (int n = 0; n < static_cast<int>(seconds / kFeatureStepSeconds); ++n, ++step, at += kFeatureStepSeconds) {
        memory.add(passage_step(passage, step), at);
      }
    }
    const double last_change = at - c.played.back().second;
    EXPECT_EQ(memory.comes_back(last_change, c.since), c.comes_back);
  }
}

TEST(SongMemory, WantsTheWholeStretchAfterTheChangeAndForgetsWhenCleared) {
  SongMemory memory;
  double at = 0;
  for (int n = 0; n < 200; ++n, at += kFeatureStepSeconds) memory.add(passage_step(n < 120 ? 3 : 9, n), at);
  for (int n = 200; n < 210; ++n, at += kFeatureStepSeconds) memory.add(passage_step(3, n), at);
  // 5 s of the passage after the change: not yet enough to tell.
  EXPECT_FALSE(memory.comes_back(100.0, 0.0));
  for (int n = 210; n < 220; ++n, at += kFeatureStepSeconds) memory.add(passage_step(3, n), at);
  EXPECT_TRUE(memory.comes_back(100.0, 0.0));
  memory.clear();
  EXPECT_FALSE(memory.comes_back(100.0, 0.0));
}

}  // namespace
}  // namespace sonarel::listening
