/*
 * Feeds SongMemory made-up steps stamped with their seconds, then asks whether the sound since a
 * change repeats something played earlier in the same song. The answer depends on the order of the
 * calls: steps go in by rising time, and comes_back gets the time of the change and the song's
 * start. Both tests build their passages with song_step.
 */
#include "listening/song_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "synthetic_steps.h"

namespace sonarel::listening {
namespace {

// A passage of a song: the steps of one made-up sound.
constexpr auto passage_step = testing::song_step;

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
      // The step number runs on across passages, so a returning passage carries different noise
      // and never repeats its earlier steps exactly. At half a second a step, 60 s gives 120
      // steps.
      for (int n = 0; n < static_cast<int>(seconds / kFeatureStepSeconds); ++n, ++step, at += kFeatureStepSeconds) {
        memory.add(passage_step(passage, step), at);
      }
    }
    const double last_change = at - c.played.back().second;
    EXPECT_EQ(memory.comes_back(last_change, c.since), c.comes_back);
  }
}

// Passage 3 fills 0 to 60 s and passage 9 fills 60 to 100 s, then 3 returns. The same question
// turns true between 5 and 10 s of it.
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
