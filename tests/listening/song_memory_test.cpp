#include "listening/song_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "listening/ask_rules.h"
#include "synthetic_steps.h"

namespace sonarel::listening {
namespace {

// A passage of a song: the steps of one made-up sound.
constexpr auto passage_step = testing::song_step;

TEST(SongMemory, TellsAPassageComingBackFromSoundNeverHeardInTheSongAndHowMuchItRepeats) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> played;  // passages and their seconds, from 0
    double since;                                // the song's start
    bool comes_back;
    // What repeats() says: at least `repeats_from`, below `repeats_below`; none when both are 0.
    double repeats_from, repeats_below;
  };
  const double neutral = AskRules::kNeutralRepeat;
  const auto [lowest, highest] = SongMemory::kRepeatsRange;
  const Case cases[] = {
      {"the first passage again after a second one", {{3, 60}, {9, 40}, {3, 20}}, 0, true, 1.0, highest + 0.01},
      {"a passage the song never played", {{3, 60}, {9, 40}, {21, 20}}, 0, false, lowest, neutral},
      {"the passage played before the song began", {{3, 60}, {9, 40}, {3, 20}}, 61, false, lowest, neutral},
      {"too little of the song before the change", {{9, 12}, {3, 20}}, 0, false, 0, 0},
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
    const auto alike = memory.likeness(last_change, c.since);
    ASSERT_EQ(alike.has_value(), c.repeats_below > 0);
    if (alike) {
      EXPECT_GE(alike->repeats(), c.repeats_from);
      EXPECT_LT(alike->repeats(), c.repeats_below);
    }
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

// What the song played just before the sound compared can be left out: a new passage is then
// unlike the song until it has played for longer than what is left out.
TEST(SongMemory, LeavesOutTheSoundJustBeforeWhatItCompares) {
  SongMemory memory;
  double at = 0;
  for (int n = 0; n < 200; ++n, at += kFeatureStepSeconds) memory.add(passage_step(n < 120 ? 3 : 9, n), at);
  // The last 8 s (of the passage from 60 s on) against the song up to 10 s, then up to 30 s, before them.
  const double change_at = at - SongMemory::kSettle - SongMemory::kCompared;
  const auto near = memory.likeness(change_at, 0.0, 10.0);
  const auto far = memory.likeness(change_at, 0.0, AskRules::kUnlikeSeconds);
  ASSERT_TRUE(near && far);
  EXPECT_GE(near->repeats(), 1.0);
  EXPECT_LT(far->repeats(), AskRules::kUnlikeRepeats);
}

}  // namespace
}  // namespace sonarel::listening
