#include "listening/keep_listening_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "listening/request_budget.h"
#include "listening/song_change_detector.h"
#include "listening/song_segments.h"
#include "synthetic_steps.h"

namespace sonarel::listening {
namespace {

using testing::blend_step;
using testing::song_step;

// A passage that blends this much of another song's sound into the song's: a change of
// middling strength, above the bar where songs end and below the one inside a found song.
constexpr float kMiddling = 0.35f;

SoundFeatures silent_step() { return SoundFeatures{-INFINITY, {}}; }

// Drives a policy through seconds of sound, answering each request with `answer` and
// recording when each request was taken and how long its window was.
struct Driver {
  KeepListeningPolicy policy{[] { return 0.5; }};
  std::vector<double> requests;
  std::vector<double> windows;
  std::vector<double> told;
  std::function<AnswerKind(double now)> answer = [](double) { return AnswerKind::no_match; };
  std::optional<double> retry_after;
  int step = 0;

  void play(double seconds, const std::function<SoundFeatures(int step)>& sound) {
    for (int n = 0; n < static_cast<int>(seconds / kFeatureStepSeconds); ++n, ++step) {
      policy.add_step(sound(step));
      if (auto window = policy.take_request()) {
        requests.push_back(policy.now());
        windows.push_back(*window);
        const AnswerKind kind = answer(policy.now());
        if (auto wait = policy.answer(kind, kind == AnswerKind::asked_to_wait ? retry_after : std::nullopt)) {
          told.push_back(*wait);
        }
      }
    }
  }
  void song(double seconds, int which) {
    play(seconds, [which](int step) { return song_step(which, step); });
  }
  void silence(double seconds) {
    play(seconds, [](int) { return silent_step(); });
  }
};

TEST(KeepListeningPolicy, SilenceIsNeverSent) {
  Driver run;
  run.silence(3600);
  EXPECT_TRUE(run.requests.empty());
  // Quiet sound below the gate is silence too.
  run.play(600, [](int step) {
    SoundFeatures quiet = song_step(1, step);
    quiet.loudness_db = -60;
    return quiet;
  });
  EXPECT_TRUE(run.requests.empty());
}

TEST(KeepListeningPolicy, MusicAfterSilenceIsSentOnceEightSecondsArePlayed) {
  Driver run;
  run.answer = [](double) { return AnswerKind::found; };
  run.silence(5);
  run.song(100, 1);
  ASSERT_EQ(run.requests, (std::vector<double>{13.0}));
  EXPECT_EQ(run.windows, (std::vector<double>{8.0}));
}

TEST(KeepListeningPolicy, NoMatchIsRetriedOnItsScheduleThenWaitsForTheCoverageCheck) {
  Driver run;
  run.song(1100, 1);
  // 8 s in, then 15, 30, 60 and 120 s later; then the coverage check 140 s after the last
  // request, retried the same way; each of those that found nothing makes the next check
  // wait 1.5 times longer, up to 7 minutes. Once the hour's requests are spared (7 sent
  // within the hour, at 388 s), a request that found nothing is not tried again: only the
  // checks go on.
  const std::vector<double> expected{8, 23, 53, 113, 233, 373, 388, 598, 913};
  EXPECT_EQ(run.requests, expected);
  for (double window : std::vector<double>(run.windows.begin() + 1, run.windows.end())) EXPECT_EQ(window, 12.0);
}

TEST(KeepListeningPolicy, FailedRequestsFollowTheNoMatchScheduleAndNeverEndTheRun) {
  Driver run;
  run.answer = [](double) { return AnswerKind::failed; };
  run.song(240, 1);
  EXPECT_EQ(run.requests, (std::vector<double>{8, 23, 53, 113, 233}));
}

TEST(KeepListeningPolicy, ASongChangeIsSentOnceItIsSure) {
  Driver run;
  run.answer = [](double) { return AnswerKind::found; };
  run.song(100, 3);
  run.song(100, 9);
  for (double r : run.requests) std::printf("request %.1f\n", r);
  ASSERT_EQ(run.requests.size(), 2u);
  EXPECT_EQ(run.requests[0], 8.0);
  // The change at 100 s is sent once the detector has seen enough of the new song to be
  // sure of its peak, and its request sends only the new song.
  ASSERT_EQ(run.policy.changes().size(), 1u);
  EXPECT_NEAR(run.policy.changes()[0], 100.0, 1.0);
  const double after_change = run.requests[1] - run.policy.changes()[0];
  EXPECT_GE(after_change, 8.0);
  EXPECT_LE(after_change, (SongChangeDetector::kHalfWidth + SongChangeDetector::kPeakReach + 1) * kFeatureStepSeconds);
  EXPECT_LE(run.windows[1], after_change);
}

TEST(KeepListeningPolicy, BudgetKeepsFifteenSecondsAndThirtyAnHour) {
  // Songs of 10 s back to back would ask every 10 s: the gap holds them to 15 s, and the
  // hour to 30 requests.
  Driver run;
  run.answer = [](double) { return AnswerKind::found; };
  for (int song = 0; song < 400; ++song) {
    run.silence(2);
    run.song(10, song);
  }
  ASSERT_GE(run.requests.size(), 30u);
  for (std::size_t i = 1; i < run.requests.size(); ++i) {
    EXPECT_GE(run.requests[i] - run.requests[i - 1], 15.0) << i;
  }
  for (std::size_t i = 30; i < run.requests.size(); ++i) {
    EXPECT_GE(run.requests[i] - run.requests[i - 30], 3600.0) << i;
  }
}

struct WaitCase {
  const char* what;
  std::optional<double> retry_after;
  double earliest_next;  // seconds after the refused request
  double latest_next;
  double told;
};

TEST(KeepListeningPolicy, AServiceThatAsksToWaitIsWaitedForAndTheUserToldOnce) {
  const WaitCase cases[] = {
      {"Retry-After of 300 s", 300.0, 300.0, 300.5, 300.0},
      {"no Retry-After: a minute with jitter", std::nullopt, 30.0, 60.5, 45.0},
  };
  for (const WaitCase& c : cases) {
    Driver run;
    run.retry_after = c.retry_after;
    int asked = 0;
    run.answer = [&](double) { return ++asked <= 2 ? AnswerKind::asked_to_wait : AnswerKind::found; };
    run.song(1200, 1);
    ASSERT_GE(run.requests.size(), 3u) << c.what;
    EXPECT_GE(run.requests[1] - run.requests[0], c.earliest_next) << c.what;
    EXPECT_LE(run.requests[1] - run.requests[0], c.latest_next) << c.what;
    ASSERT_EQ(run.told.size(), 1u) << c.what;
    EXPECT_EQ(run.told[0], c.told) << c.what;
  }
}

TEST(KeepListeningPolicy, BackOffDoublesUpToFifteenMinutes) {
  Driver run;
  run.policy = KeepListeningPolicy([] { return 0.999999; });
  run.answer = [](double) { return AnswerKind::asked_to_wait; };
  run.song(7200, 1);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < run.requests.size(); ++i) gaps.push_back(run.requests[i] - run.requests[i - 1]);
  ASSERT_GE(gaps.size(), 6u);
  const double expected[] = {60, 120, 240, 480, 900, 900};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(gaps[i], expected[i], 0.6) << i;
  EXPECT_EQ(run.told.size(), 1u);
}

struct LogCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> found;  // title, artist in order
  std::vector<bool> long_silence_before;                   // before each
  std::vector<bool> logged;
};

TEST(KeepListeningPolicy, LogsEachSongOnceAndRealRepeatsAgain) {
  const LogCase cases[] = {
      {"the same song twice in a row", {{"Song", "Band"}, {"Song", "Band"}}, {false, false}, {true, false}},
      {"case and spaces do not make another song",
       {{"Song  Two", "The Band"}, {" song two ", "THE\tBAND"}}, {false, false}, {true, false}},
      {"another song between", {{"A", "X"}, {"B", "X"}, {"A", "X"}}, {false, false, false}, {true, true, true}},
      {"long silence between", {{"A", "X"}, {"A", "X"}}, {false, true}, {true, true}},
      {"same title, other artist", {{"A", "X"}, {"A", "Y"}}, {false, false}, {true, true}},
  };
  for (const LogCase& c : cases) {
    KeepListeningPolicy policy([] { return 0.0; });
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      if (c.long_silence_before[i]) {
        for (int s = 0; s < KeepListeningPolicy::kLongSilenceSteps; ++s) policy.add_step(silent_step());
      }
      EXPECT_EQ(policy.log_if_new(c.found[i].first, c.found[i].second), c.logged[i]) << c.what << ", " << i;
    }
  }
}

// The budget on its own, against the wall clock: requests far apart in time (a machine that
// slept) are not held back by the hour before, and a burst is held to the gap and the hour.
TEST(RequestBudget, KeepsTheGapAndTheHourOnTheWallClock) {
  RequestBudget budget([] { return 0.5; });
  std::vector<double> sent;
  const auto ask = [&](double at) {
    budget.want_from(at);
    if (budget.take(at)) {
      sent.push_back(at);
      budget.answer(AnswerKind::found, std::nullopt, at);
    }
  };
  for (double at = 0; at < 600; at += 5) ask(at);  // a want every 5 s for 10 minutes
  EXPECT_EQ(sent.size(), 30u) << "15 s apart, at most 30 in the hour";
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 15.0);
  ask(1200);
  EXPECT_EQ(sent.size(), 30u) << "still within the hour of the first";
  ask(3700);
  EXPECT_EQ(sent.back(), 3700.0) << "the hour has passed";

  // Retries follow their schedule from the answer's time, then stop.
  RequestBudget retrying([] { return 0.5; });
  retrying.want_from(0);
  std::vector<double> tries;
  for (double now = 0; now < 1000; now += 1) {
    if (retrying.take(now)) {
      tries.push_back(now);
      retrying.answer(AnswerKind::failed, std::nullopt, now);
    }
  }
  EXPECT_EQ(tries, (std::vector<double>{0, 15, 45, 105, 225}));
  EXPECT_FALSE(retrying.wanted());
}

TEST(SongSegments, ALostStretchEndsTheMusicWithoutCountingAsSilence) {
  SongSegments segments;
  double now = 0;
  const auto play = [&](int steps, const std::function<SoundFeatures(int)>& sound) {
    SongSegments::News seen;
    for (int i = 0; i < steps; ++i, now += kFeatureStepSeconds) {
      const auto news = segments.add_step(sound(i), now);
      seen.music_started |= news.music_started;
      seen.music_ended |= news.music_ended;
      seen.song_changed |= news.song_changed;
      seen.long_silence |= news.long_silence;
    }
    return seen;
  };
  EXPECT_TRUE(play(200, [](int i) { return song_step(3, i); }).music_started);
  // Silence on both sides of a lost stretch never adds up to long silence.
  EXPECT_FALSE(play(SongSegments::kLongSilenceSteps - 5, [](int) { return silent_step(); }).long_silence);
  now += 60;
  segments.lose(now);
  EXPECT_FALSE(play(SongSegments::kLongSilenceSteps - 5, [](int) { return silent_step(); }).long_silence);
  // Music after it is a new start, never a change joined across the gap.
  const auto after = play(200, [](int i) { return song_step(9, i); });
  EXPECT_TRUE(after.music_started);
  EXPECT_FALSE(after.song_changed);
  EXPECT_TRUE(segments.changes().empty());
}

// A stretch that was lost inside one song (a reader held up past the recording, a machine
// asleep, a device opened again): the song is asked for again, but never logged twice.
TEST(KeepListeningPolicy, ALostStretchIsNeitherSilenceNorAReasonToLogAgain) {
  struct Case {
    const char* what;
    double silence_before;  // seconds of silence just before the lost stretch
    double lost;
  };
  const Case cases[] = {
      {"a minute lost inside the song", 0, 60},
      {"lost after a short pause", 6, 30},
      {"an hour lost", 0, 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    int logged = 0;
    run.answer = [&](double) {
      if (run.policy.log_if_new("Song", "Band")) ++logged;
      return AnswerKind::found;
    };
    run.song(60, 1);
    ASSERT_EQ(logged, 1);
    run.silence(c.silence_before);
    run.policy.lose_stretch(c.lost);
    const std::size_t before = run.requests.size();
    run.song(60, 1);
    EXPECT_EQ(run.requests.size(), before + 1) << "what plays after it is asked for once";
    EXPECT_EQ(logged, 1) << "the same song is not logged again";
  }
}

TEST(SongChangeDetector, FindsTheChangeBetweenTwoSongsAndNothingWithinOne) {
  // At the lowest bar keeping listening gives it.
  SongChangeDetector detector(AskRules::kAfterUnknownBar);
  std::vector<std::uint64_t> changes;
  for (int step = 0; step < 400; ++step) {
    if (auto change = detector.add(song_step(step < 200 ? 3 : 9, step))) changes.push_back(change->step);
  }
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NEAR(static_cast<double>(changes[0]), 200.0, 1.0);
}

}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// Sound that was never heard, put between two stretches of the same song: after silence
// of 10 s the song is logged again, after the same time lost it is not, and the lost time
// takes nothing from the policy's clock.
TEST(KeepListeningPolicy, ALostStretchOfUnknownLengthIsNotSilenceAndTakesNoTime) {
  struct Case {
    const char* name;
    bool lost;
    bool logged_again;
  };
  for (const Case& c : {Case{"silence", false, true}, Case{"lost", true, false}}) {
    SCOPED_TRACE(c.name);
    Driver run;
    run.answer = [](double) { return AnswerKind::found; };
    run.song(30, 1);
    ASSERT_EQ(run.requests.size(), 1u);
    EXPECT_TRUE(run.policy.log_if_new("Song", "Band"));
    const double before = run.policy.now();
    if (c.lost) {
      for (int i = 0; i < 40; ++i) run.policy.lose_stretch(0);
      EXPECT_EQ(run.policy.now(), before);
    } else {
      run.silence(20);
    }
    run.song(30, 1);
    ASSERT_EQ(run.requests.size(), 2u);  // the music after it is asked about afresh
    EXPECT_EQ(run.policy.log_if_new("Song", "Band"), c.logged_again);
  }
}

// Two pieces alike in sound (their shapes' similarity is 0.95): the same six strong
// dimensions, and two weaker ones of their own; `into` of the second piece mixed into the
// first (0 to 1) makes a crossfade.
SoundFeatures alike_step(int step, double into) {
  SoundFeatures features;
  features.loudness_db = -20;
  std::uint32_t noise = static_cast<std::uint32_t>(step) * 2654435761u + 777u;
  for (float& v : features.shape) {
    noise = noise * 1664525u + 1013904223u;
    v = 0.05f * static_cast<float>(noise >> 8) / 16777216.0f;
  }
  for (std::size_t k : {0, 2, 5, 7, 11, 13}) features.shape[k] += 1.0f;
  for (std::size_t k : {20, 22}) features.shape[k] += static_cast<float>(0.4 * (1.0 - into));
  for (std::size_t k : {27, 30}) features.shape[k] += static_cast<float>(0.4 * into);
  float norm = 0;
  for (float v : features.shape) norm += v * v;
  for (float& v : features.shape) v /= std::sqrt(norm);
  return features;
}

// A hard cut and crossfades between two alike pieces are each found once, near where the
// second piece takes over, and nothing else is.
TEST(SongSegments, FindsAHardCutAndACrossfadeBetweenAlikePieces) {
  struct Case {
    const char* what;
    double crossfade;  // seconds; 0 is a hard cut
  };
  for (const Case& c : {Case{"hard cut", 0}, Case{"crossfade of 5 s", 5}, Case{"crossfade of 10 s", 10}}) {
    SCOPED_TRACE(c.what);
    SongSegments segments;
    const double change = 100;  // where the crossfade starts, or the cut
    for (int i = 0; i < 400; ++i) {
      const double at = i * kFeatureStepSeconds;
      const double into = c.crossfade > 0 ? std::clamp((at - change) / c.crossfade, 0.0, 1.0) : (at >= change ? 1.0 : 0.0);
      segments.add_step(alike_step(i, into), at);
    }
    ASSERT_EQ(segments.changes().size(), 1u) << ::testing::PrintToString(segments.changes());
    EXPECT_GE(segments.changes()[0], change - 2);
    EXPECT_LE(segments.changes()[0], change + c.crossfade + 2);
  }
}

// A piece whose sections differ as much as songs do: a section change costs a request; when
// the service hears the same song where it should be, a change must be stronger than that one,
// and once two have been shown to be sections the later ones are not asked for (only the
// coverage checks, less and less often). Without a match offset nothing shows that.
TEST(KeepListeningPolicy, TheSameSongAtItsPlaceShowsAChangeToBeASection) {
  struct Case {
    const char* what;
    bool offset;
    int requests;
  };
  for (const Case& c : {Case{"with the match offset", true, 5}, Case{"without it", false, 6}}) {
    SCOPED_TRACE(c.what);
    KeepListeningPolicy policy([] { return 0.5; });
    std::vector<double> requests;
    // Sections of 80 s, alternating between two sounds; one song from 0 s on.
    for (int i = 0; i < 960; ++i) {
      policy.add_step(song_step((i / 160) % 2 ? 9 : 3, i));
      if (const auto window = policy.take_request()) {
        requests.push_back(policy.now());
        policy.answer(AnswerKind::found);
        const double offset = policy.now() - *window;  // the song began at 0
        policy.log_if_new("Song", "Band", c.offset ? std::optional<double>(offset) : std::nullopt);
      }
    }
    EXPECT_EQ(static_cast<int>(requests.size()), c.requests) << ::testing::PrintToString(requests);
  }
}

// The second of two plays that sound the same: the first one's song again, or another song.
struct SecondPlay {
  const char* what;
  const char* title;
  bool asked;  // whether what was the first one's section is asked about in it
};
constexpr SecondPlay kSecondPlays[] = {{"the same song again", "Song", false}, {"another song", "Other", true}};

// A change the service showed to be a section of the song is that section again in the song's
// next play (after long silence: another play), and is not asked about; in another song that
// sounds the same, it is.
TEST(KeepListeningPolicy, ASectionShownInOnePlayIsNotAskedAboutInTheNext) {
  for (const SecondPlay& c : kSecondPlays) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    const char* title = "Song";
    run.answer = [&](double now) {
      run.policy.log_if_new(title, "Band", now - run.windows.back() - began);
      return AnswerKind::found;
    };
    // 100 s of one passage, 25 s of another, then the first again.
    const auto play = [&] {
      began = run.policy.now();
      run.play(150, [](int step) { return song_step(step >= 200 && step < 250 ? 9 : 3, step); });
    };
    const auto asked_after_the_section = [&] {
      return std::ranges::count_if(run.requests, [&](double at) { return at > began + 100 && at < began + 140; });
    };
    play();
    ASSERT_EQ(asked_after_the_section(), 1) << ::testing::PrintToString(run.requests);
    run.silence(12);
    title = c.title;
    run.step = 0;
    play();
    EXPECT_EQ(asked_after_the_section() > 0, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// A change the detector cannot see (the next song sounds the same) is found by the coverage
// check; a song that plays on is checked less and less often.
TEST(KeepListeningPolicy, MusicThatPlaysOnIsCheckedLessAndLessOften) {
  Driver run;
  std::vector<std::string> heard;
  run.answer = [&](double now) {
    const bool second = now >= 100;  // another song from 100 s on, sounding like the first
    const double began = second ? 100 : 0;
    const double window = run.windows.back();
    run.policy.log_if_new(second ? "Two" : "One", "Band", now - window - began);
    heard.push_back(second ? "Two" : "One");
    return AnswerKind::found;
  };
  run.song(1000, 1);
  // 140 s, three times: the first check that finds the music playing on does not space them
  // out; then 1.5 times longer each time.
  EXPECT_EQ(run.requests, (std::vector<double>{8, 148, 288, 428, 638, 953}));
  EXPECT_EQ(heard, (std::vector<std::string>{"One", "Two", "Two", "Two", "Two", "Two"}));
}

}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// Short plays after silence, each asked about once and found at its start: they use up
// `count` requests of the hour.
void use_requests(Driver& run, int count, double& song_began) {
  for (int i = 0; i < count; ++i) {
    run.silence(4);
    song_began = run.policy.now();
    run.song(20, 100 + i);
  }
}

// After 4 s of silence, a 400 s song found at its start: when its requests after the first
// came, in seconds from its start.
std::vector<double> checks_in_a_long_song(Driver& run, double& began) {
  run.silence(4);
  began = run.policy.now();
  const std::size_t first = run.requests.size();
  run.song(400, 1);
  std::vector<double> checks;
  for (std::size_t i = first + 1; i < run.requests.size(); ++i) checks.push_back(run.requests[i] - began);
  return checks;
}

// The checks of checks_in_a_long_song on the plain schedule: kCoverageInterval after the
// request that found it, and again (the next one, 1.5 times later, falls after its end).
std::vector<double> plain_checks() {
  const double first = 8 + AskRules::kCoverageInterval;
  return {first, first + AskRules::kCoverageInterval};
}

// Where the coverage checks fall inside a long song found at its start: on the plain
// schedule while most of the hour's requests are left or the service gave no offset; once
// the hour's requests are in use, not before the song has played kCoverageIntoSong, then
// every kSparedGap.
TEST(KeepListeningPolicy, AFoundOffsetPutsTheCoverageCheckNearTheSongsEnd) {
  const std::vector<double> plain = plain_checks();
  struct Case {
    const char* what;
    int requests_before;
    bool offset;
    std::vector<double> checks;  // seconds after the song began
  };
  const Case cases[] = {
      {"most of the hour left: the plain schedule", 0, true, plain},
      {"requests in use: late in the song", 12, true,
       {AskRules::kCoverageIntoSong, AskRules::kCoverageIntoSong + AskRules::kSparedGap}},
      {"requests in use, no offset: the plain schedule", 12, false, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    run.answer = [&](double now) {
      const std::string title = "Song " + std::to_string(static_cast<int>(began));
      const double offset = now - run.windows.back() - began;
      run.policy.log_if_new(title, "Band", c.offset ? std::optional<double>(offset) : std::nullopt);
      return AnswerKind::found;
    };
    use_requests(run, c.requests_before, began);
    EXPECT_EQ(checks_in_a_long_song(run, began), c.checks);
  }
}

// A found song gives way to the next so slowly that no change shows it (a long crossfade
// between alike songs): once the sound has been unlike anything the found song played for
// AskRules::kUnlikeSeconds, it is checked, long before the check due near the song's end.
TEST(KeepListeningPolicy, SoundUnlikeTheFoundSongIsChecked) {
  constexpr double kAlone = 150;  // how long the found song plays alone
  constexpr double kBlend = 60;   // how long the next song takes to replace it
  Driver run;
  double began = 0;
  double next = 0;  // where the next song began to come in
  run.answer = [&](double now) {
    const bool second = next > 0 && now >= next + kBlend / 2;
    const double start = second ? next : began;
    run.policy.log_if_new(second ? "Two" : "Song " + std::to_string(static_cast<int>(began)), "Band",
                          now - run.windows.back() - start);
    return AnswerKind::found;
  };
  // The hour's requests in use: a found song is first checked near its end.
  use_requests(run, 12, began);
  run.silence(4);
  began = run.policy.now();
  const std::size_t first = run.requests.size();
  run.song(kAlone, 1);
  next = run.policy.now();
  const int blend_from = run.step;
  run.play(kBlend, [&](int step) {
    return blend_step(1, 2, static_cast<float>(step - blend_from) / static_cast<float>(kBlend / kFeatureStepSeconds),
                      step);
  });
  run.song(100, 2);
  const std::vector<double> after(run.requests.begin() + static_cast<long>(first), run.requests.end());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_GE(after[1] - next, AskRules::kUnlikeSeconds);
  EXPECT_LT(after[1] - next, kBlend);
  EXPECT_LT(after[1] - began, AskRules::kCoverageIntoSong);
}

// Sound unlike the found song that a check showed to be the song playing on (a long new
// section) is the song's own in its next play, and is not checked again there; in another
// song that sounds the same, it is.
TEST(KeepListeningPolicy, UnlikeSoundShownToBeTheSongIsNotCheckedInItsNextPlay) {
  constexpr double kAlone = 150;  // the song's first part
  constexpr double kBlend = 60;   // how long its second part takes to come in
  for (const SecondPlay& c : kSecondPlays) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    std::string title = "Warm-up";
    run.answer = [&](double now) {
      run.policy.log_if_new(title + (title == "Warm-up" ? std::to_string(static_cast<int>(began)) : ""), "Band",
                            now - run.windows.back() - began);
      return AnswerKind::found;
    };
    // The hour's requests in use: a found song is first checked near its end.
    use_requests(run, 12, began);
    // Its first part, a slow blend into its second, and 60 s of that.
    const auto play = [&] {
      run.silence(12);
      began = run.policy.now();
      run.song(kAlone, 1);
      const int blend_from = run.step;
      run.play(kBlend, [&](int step) {
        return blend_step(1, 2, static_cast<float>(step - blend_from) / static_cast<float>(kBlend / kFeatureStepSeconds),
                          step);
      });
      run.song(60, 2);
    };
    const auto checked_in_the_second_part = [&] {
      return std::ranges::count_if(run.requests, [&](double at) { return at > began + kAlone; });
    };
    title = "Song";
    play();
    ASSERT_EQ(checked_in_the_second_part(), 1) << ::testing::PrintToString(run.requests);
    title = c.title;
    play();
    EXPECT_EQ(checked_in_the_second_part() > 0, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// A change of middling strength inside a song found at its start: asked about while most of
// the hour's requests are left; once they are spared, only where whole songs end (past
// SongSegments::kQuietPart), or when the service gave no offset to say where the song began.
TEST(KeepListeningPolicy, WhereInAFoundSongAChangeComesDecidesWhetherItIsAsked) {
  struct Case {
    const char* what;
    int requests_before;
    bool offset;
    double change;  // seconds into the song
    bool asked;
  };
  const Case cases[] = {
      {"most of the hour left, 100 s in", 0, true, 100, true},
      {"requests spared, 100 s in", 12, true, 100, false},
      {"requests spared, 220 s in", 12, true, 220, true},
      {"requests spared, no offset, 100 s in", 12, false, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    run.answer = [&](double now) {
      const double from = now - run.windows.back();
      const bool second = from >= began + c.change;
      const double offset = from - (second ? began + c.change : began);
      run.policy.log_if_new(second ? "Two" : "One " + std::to_string(static_cast<int>(began)), "Band",
                            c.offset || second ? std::optional<double>(offset) : std::nullopt);
      return AnswerKind::found;
    };
    use_requests(run, c.requests_before, began);
    run.silence(4);
    began = run.policy.now();
    run.song(c.change, 3);
    const std::size_t before = run.requests.size();
    run.play(30, [](int step) { return blend_step(3, 9, kMiddling, step); });
    EXPECT_EQ(run.requests.size() > before, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// A short dip into silence soon after a song was found at its start is a quiet passage of it;
// a longer pause, or a dip later in the song, may be the next song and is asked about.
TEST(KeepListeningPolicy, AShortDipEarlyInAFoundSongIsNotAskedAbout) {
  struct Case {
    const char* what;
    double at;     // seconds into the song
    double pause;  // seconds of silence
    bool asked;
  };
  const Case cases[] = {
      {"2 s, 20 s in", 20, 2, false},
      {"2 s, 60 s in", 60, 2, true},
      {"6 s, 20 s in", 20, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    run.answer = [&](double now) {
      run.policy.log_if_new("Song", "Band", now - run.windows.back() - 2.0);
      return AnswerKind::found;
    };
    run.silence(2);
    run.song(c.at, 3);
    ASSERT_EQ(run.requests.size(), 1u);
    run.silence(c.pause);
    run.song(30, 3);
    EXPECT_EQ(run.requests.size() > 1, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// What the service did not know (talk, an advert, a jingle) changes into a song 16 s after the
// music started: taken as the next song's start, though a change that close to the start of
// a song the service found is that start seen again.
TEST(KeepListeningPolicy, AChangeAfterSoundTheServiceDidNotKnowIsTheNextSong) {
  struct Case {
    const char* what;
    AnswerKind first_answer;
    bool change_taken;
  };
  const Case cases[] = {
      {"no match: the change is the next song", AnswerKind::no_match, true},
      {"found: the change is that song's start again", AnswerKind::found, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    run.answer = [&](double) {
      if (c.first_answer == AnswerKind::found) run.policy.log_if_new("Song", "Band", 2.0);
      return c.first_answer;
    };
    run.silence(2);
    run.song(16, 3);
    ASSERT_EQ(run.requests.size(), 1u);
    run.song(40, 9);
    const auto& changes = run.policy.changes();
    EXPECT_EQ(!changes.empty() && std::abs(changes.back() - 18.0) <= 1.0, c.change_taken)
        << ::testing::PrintToString(changes);
  }
}

// With few requests of the hour left, music that plays on is not checked and only a strong
// change or music after silence is asked about; the hour's limit is never reached by checks.
TEST(KeepListeningPolicy, TheLastRequestsOfTheHourAreKeptForTheNextSong) {
  struct Case {
    const char* what;
    int requests_before;
    int checks;        // requests during 10 minutes of one song
    int after_silence;  // requests for the song after silence
  };
  const Case cases[] = {
      {"plenty left", 10, 3, 1},
      {"the reserve reached", 30 - static_cast<int>(KeepListeningPolicy::kReserve) - 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    run.answer = [&](double now) {
      run.policy.log_if_new("Song " + std::to_string(static_cast<int>(began)), "Band", now - run.windows.back() - began);
      return AnswerKind::found;
    };
    use_requests(run, c.requests_before, began);
    ASSERT_EQ(static_cast<int>(run.requests.size()), c.requests_before);
    run.silence(4);
    began = run.policy.now();
    std::size_t before = run.requests.size();
    run.song(600, 1);
    EXPECT_EQ(static_cast<int>(run.requests.size() - before) - 1, c.checks);
    run.silence(12);
    began = run.policy.now();
    before = run.requests.size();
    run.song(60, 2);
    EXPECT_EQ(static_cast<int>(run.requests.size() - before), c.after_silence);
  }
}

// Music the service found nothing in is asked about again on the budget's schedule while a
// request's price is below the full one; once requests are spared it is not, and waits for
// a change, music after silence or the check of music that plays on; with the hour's last
// requests, for a change or music after silence.
TEST(KeepListeningPolicy, ANoMatchIsNotRetriedOnceRequestsAreSpared) {
  struct Case {
    const char* what;
    int requests_before;
    std::vector<double> after_first;  // seconds from the first request of the unknown music
  };
  const Case cases[] = {
      {"below the full price: retried", 0, {15, 45, 105}},
      {"spared: not retried, checked", 12, {AskRules::kCoverageInterval}},
      {"the last requests: not retried", 30 - static_cast<int>(KeepListeningPolicy::kReserve), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    bool unknown = false;
    run.answer = [&](double now) {
      if (unknown) return AnswerKind::no_match;
      run.policy.log_if_new("Song " + std::to_string(static_cast<int>(began)), "Band", now - run.windows.back() - began);
      return AnswerKind::found;
    };
    use_requests(run, c.requests_before, began);
    run.silence(4);
    unknown = true;
    const std::size_t first = run.requests.size();
    run.song(150, 1);
    ASSERT_GT(run.requests.size(), first);
    std::vector<double> after_first;
    for (std::size_t i = first + 1; i < run.requests.size(); ++i) after_first.push_back(run.requests[i] - run.requests[first]);
    EXPECT_EQ(after_first, c.after_first);
  }
}

}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// Plays of `seconds` after short silences, each found at its start: they tell the policy how
// long this station's plays last.
void play_found(Driver& run, int count, double seconds, double& song_began) {
  for (int i = 0; i < count; ++i) {
    run.silence(4);
    song_began = run.policy.now();
    run.song(seconds, 200 + i);
  }
}

// Answers every request with the play that began last, at its offset.
void answer_with_offsets(Driver& run, const double& began) {
  run.answer = [&run, &began](double now) {
    run.policy.log_if_new("Song " + std::to_string(static_cast<int>(began)), "Band", now - run.windows.back() - began);
    return AnswerKind::found;
  };
}

// Where the plays found so far were whole songs, a long song found at its start is first
// checked near where whole songs end, though most of the hour's requests are left; after
// excerpts, or before any play length is known, the plain schedule holds.
TEST(KeepListeningPolicy, PlaysOfWholeSongsPutTheFirstCheckNearTheSongsEnd) {
  struct Case {
    const char* what;
    int plays_before;
    double play_seconds;
    std::vector<double> checks;  // seconds after the long song began
  };
  const double whole = AskRules::kCoverageIntoSong;
  const std::vector<double> plain = plain_checks();
  const Case cases[] = {
      {"no play before", 0, 0, plain},
      {"one play before: its length is known once the next is found", 1, 200, {whole, whole + AskRules::kSparedGap}},
      {"excerpts of 100 s before", 3, 100, plain},
      {"whole songs of 200 s before", 3, 200, {whole, whole + AskRules::kSparedGap}},
      {"plays too short to count", 3, 20, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    answer_with_offsets(run, began);
    play_found(run, c.plays_before, c.play_seconds, began);
    EXPECT_EQ(checks_in_a_long_song(run, began), c.checks);
  }
}

// Where the plays are whole songs, a short dip into silence anywhere in a found song's quiet
// part is a passage of it; past that part, or after excerpts, it may be the next song.
}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// While requests are spared, a found song's quiet part (where a change of middling strength
// is a section) lasts as long as the shortest of the last plays found, AskRules::kQuietPart at
// most: short songs after long ones are each asked about.
TEST(KeepListeningPolicy, AFoundSongsQuietPartLastsAsLongAsTheShortestRecentPlay) {
  struct Case {
    const char* what;
    double play_seconds;  // of the plays found before (0: none whose length is known)
    double change;        // seconds into the song
    bool asked;
  };
  const Case cases[] = {
      {"plays of 150 s, 145 s in", 150, 145, false},
      {"plays of 150 s, 165 s in", 150, 165, true},
      {"whole songs of 200 s, 200 s in", 200, 200, false},
      {"whole songs of 200 s, 215 s in", 200, 215, true},
      {"no play known, 205 s in", 0, 205, false},
      {"no play known, 215 s in", 0, 215, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    run.answer = [&](double now) {
      const double from = now - run.windows.back();
      const bool second = from >= began + c.change;
      const double offset = from - (second ? began + c.change : began);
      run.policy.log_if_new(second ? "Two" : "One " + std::to_string(static_cast<int>(began)), "Band", offset);
      return AnswerKind::found;
    };
    // Plays too short to count use the hour's requests, so that they are spared.
    use_requests(run, 12, began);
    if (c.play_seconds > 0) play_found(run, 3, c.play_seconds, began);
    run.silence(4);
    began = run.policy.now();
    run.song(c.change, 3);
    const std::size_t before = run.requests.size();
    run.play(30, [](int step) { return blend_step(3, 9, kMiddling, step); });
    EXPECT_EQ(run.requests.size() > before, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// Three plays of 40 s joined by hard cuts from a fresh start (no play lengths known yet):
// each cut comes 40 s into a song found at its start and is asked about once.
TEST(KeepListeningPolicy, ShortPlaysJoinedByHardCutsAreEachAskedAboutOnce) {
  Driver run;
  double began = 0;
  answer_with_offsets(run, began);
  run.silence(2);
  for (int song : {3, 9, 15}) {
    began = run.policy.now();
    run.song(40, song);
  }
  ASSERT_EQ(run.requests.size(), 3u) << ::testing::PrintToString(run.requests);
  for (std::size_t i = 0; i < 3; ++i) {
    const double song_start = 2.0 + 40.0 * static_cast<double>(i);
    EXPECT_GT(run.requests[i], song_start);
    EXPECT_LT(run.requests[i], song_start + 40.0);
  }
}

}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// Sound with the level spread of speech alone (pauses between words) or of music.
SoundFeatures speech_step(int step) {
  SoundFeatures features = song_step(50, step);
  features.level_spread_db = 12.0;
  return features;
}

// Nothing is sent into speech alone: what is due waits for the music after it and hears only
// that music. Music that only reads as speech is asked about all the same, later.
TEST(KeepListeningPolicy, SpeechAloneHoldsTheRequestForTheMusicAfterIt) {
  struct Case {
    const char* what;
    double speech;         // seconds of speech after the first silence
    double first_request;  // seconds into the music after the speech (when it is seen to end)
    bool after_speech;
  };
  const Case cases[] = {
      {"no speech: 8 s into the music", 0, 8, true},
      {"the news, then a song", 50, 8, true},
      {"a presenter, then a song", 15, 8, true},
      {"sound that reads as speech for long is asked about at last", 300, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    run.answer = [](double) { return AnswerKind::found; };
    run.silence(2);
    run.play(c.speech, speech_step);
    const double music = run.policy.now();
    run.song(60, 3);
    ASSERT_FALSE(run.requests.empty());
    if (c.after_speech) {
      // The end of speech is seen within the steps it is judged over.
      EXPECT_GE(run.requests[0], music + c.first_request);
      EXPECT_LE(run.requests[0], music + c.first_request + SongSegments::kSpeechSteps * kFeatureStepSeconds);
      EXPECT_GE(run.requests[0] - run.windows[0], music) << "the window hears no speech";
    } else {
      // Held from the moment it was due (8 s into the sound) for as long as speech is held,
      // then sent into it.
      const double due = 2.0 + KeepListeningPolicy::kMusicBeforeRequest;
      EXPECT_LE(run.requests[0], due + KeepListeningPolicy::kLongestSpeechHeld + 1.0);
      EXPECT_GE(run.requests[0], due + KeepListeningPolicy::kLongestSpeechHeld - 1.0);
    }
  }
}

// A song's own passage coming back after a pause in its quiet part is that song; music that
// never played in it is asked about, and a pause past kLongPause always is.
TEST(KeepListeningPolicy, APauseInAWholeSongIsJudgedByWhatComesBack) {
  struct Case {
    const char* what;
    double pause;
    int after;  // what plays after the pause: the song's first passage (3) or a new song
    bool asked;
  };
  const Case cases[] = {
      {"its first passage back after 2 s", 2, 3, false},
      // Short songs follow one another with gaps this short.
      {"a new song after 2 s", 2, 9, true},
      {"its first passage back after 5 s", 5, 3, false},
      {"a new song after 5 s", 5, 9, true},
      {"its first passage back after 10 s", 10, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    double began = 0;
    answer_with_offsets(run, began);
    play_found(run, 3, 200, began);
    run.silence(4);
    began = run.policy.now();
    run.song(40, 3);
    run.song(40, 7);  // a second passage (its change is a section: the bar is high here)
    const std::size_t before = run.requests.size();
    run.silence(c.pause);
    const double back = run.policy.now();
    run.song(30, c.after);
    const bool asked = std::any_of(run.requests.begin() + static_cast<std::ptrdiff_t>(before), run.requests.end(),
                                   [back](double at) { return at > back; });
    EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(run.requests);
  }
}

// A change into a fade is a song ending: the request waits for the next song's sound and
// hears only it. A change without a fade is asked about as before.
TEST(KeepListeningPolicy, AChangeIntoAFadeWaitsForTheNextSong) {
  struct Case {
    const char* what;
    double fade_db;  // how far the sound after the change falls
    double fade_seconds;
    bool waits;
  };
  const Case cases[] = {
      {"a fade of 20 dB", 20, 12, true},
      // Still fading when the change is taken: the request waits for the next song's level,
      // not the music's 8 s from the change.
      {"a long fade of 20 dB", 20, 24, true},
      {"a quieter passage of 4 dB", 4, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    run.answer = [](double) { return AnswerKind::found; };
    run.silence(2);
    run.song(100, 3);
    const double change = run.policy.now();
    run.play(c.fade_seconds, [&c](int step) {
      SoundFeatures fading = song_step(9, step);
      fading.loudness_db -= c.fade_db;
      return fading;
    });
    const double next = run.policy.now();
    run.song(40, 15);
    for (double r : run.requests) std::printf("request %.1f\n", r);
  ASSERT_EQ(run.requests.size(), 2u);
    const double heard_from = run.requests[1] - run.windows[1];
    if (c.waits) {
      EXPECT_GE(heard_from, next);
      EXPECT_LE(run.requests[1], next + KeepListeningPolicy::kMusicBeforeRequest + 1.0);
    } else {
      EXPECT_LT(heard_from, next);
      EXPECT_GE(heard_from, change);
    }
  }
}


// Speech that keeps dipping below the end of speech and back (rap over a sparse beat, spoken
// word) holds the request for kLongestSpeechHeld from the first hold, not for ever; a
// request held when the sound goes silent (a spoken track that ends) is sent, not dropped.
TEST(KeepListeningPolicy, EveryHoldForSpeechHasAnEnd) {
  struct Case {
    const char* what;
    double speech;   // seconds of speech-like sound after 2 s of silence
    double silence;  // after it
    double earliest;
    double latest;
  };
  const double due = 2.0 + KeepListeningPolicy::kMusicBeforeRequest;
  const Case cases[] = {
      {"hovering speech", 400, 0, due + KeepListeningPolicy::kLongestSpeechHeld - 1.0,
       due + KeepListeningPolicy::kLongestSpeechHeld + 1.0},
      {"a spoken track ending in silence", 40, 30, 2.0 + 40.0 + 1.0, 2.0 + 40.0 + 1.0 + KeepListeningPolicy::kShortPause + 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver run;
    run.answer = [](double) { return AnswerKind::found; };
    run.silence(2);
    // Every 20 s, 4 s whose spread reads as music: the mean of the speech falls below its end
    // and speech starts again.
    run.play(c.speech, [](int step) {
      SoundFeatures sound = speech_step(step);
      if (step % 40 >= 20 && step % 40 < 28) sound.level_spread_db = 4.0;
      return sound;
    });
    run.silence(c.silence);
    ASSERT_FALSE(run.requests.empty());
    EXPECT_GE(run.requests[0], c.earliest);
    EXPECT_LE(run.requests[0], c.latest);
  }
}

// One step with a gap of digital silence in it spreads 20-30 dB; in music that spreads 5 dB
// it is no speech.
TEST(SongSegments, AGapOfDigitalSilenceInOneStepIsNoSpeech) {
  SongSegments segments;
  double now = 0;
  for (int i = 0; i < 40; ++i, now += kFeatureStepSeconds) {
    SoundFeatures step = song_step(3, i);
    step.level_spread_db = i == 30 ? 32.0 : 5.0;
    segments.add_step(step, now);
    EXPECT_FALSE(segments.speech_since().has_value()) << i;
  }
}

// A stall of the process inside one song leaves a long quiet; the service then places the
// song where the play would be by now: the same play, not logged again. A replay from its
// start after the same quiet is another play.
TEST(KeepListeningPolicy, TheSamePlayAfterALongQuietIsNotLoggedAgain) {
  struct Case {
    const char* what;
    bool from_its_start;  // else where it would be had it played on through the quiet
  };
  for (const Case& c : {Case{"the play going on", false}, Case{"a replay", true}}) {
    SCOPED_TRACE(c.what);
    KeepListeningPolicy policy([] { return 0.5; });
    const auto play = [&](double seconds, bool silent) {
      for (int i = 0; i < static_cast<int>(seconds / kFeatureStepSeconds); ++i) {
        policy.add_step(silent ? silent_step() : song_step(3, i));
        if (const auto window = policy.take_request()) {
          policy.answer(AnswerKind::found);
          return std::optional<double>(policy.now() - *window);  // where the window began
        }
      }
      return std::optional<double>();
    };
    const auto first = play(30, false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(policy.log_if_new("Song", "Band", *first + 30.0));  // the song began 30 s before the window
    play(20, false);
    play(60, true);  // the stall, heard as silence
    const auto again = play(30, false);
    ASSERT_TRUE(again);
    const double offset = c.from_its_start ? 2.0 : *again - (*first - 30.0);
    EXPECT_EQ(policy.log_if_new("Song", "Band", offset), c.from_its_start) << "offset " << offset;
  }
}

}  // namespace
}  // namespace sonarel::listening
