#include "listening/keep_listening.h"

#include "console/console_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "listening/service_reach.h"
#include "listening/song_segments.h"
#include "listening/sound_features.h"

namespace sonarel::listening {
namespace {

using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;
using recognition::ServiceWait;

constexpr double kRate = 16000.0;

// A stretch of the test radio: a song (its name and the notes it cycles through) or silence.
struct Segment {
  std::string song;               // empty: silence
  std::vector<double> notes_hz;   // one note per half second, in turn
  double seconds = 0;
};

// Sound made on demand from the sample's index: no file, any part at any time.
class Radio {
 public:
  explicit Radio(std::vector<Segment> segments) : segments_(std::move(segments)) {}

  const Segment* segment_at(std::uint64_t sample) const {
    double start = 0;
    for (const Segment& s : segments_) {
      if (static_cast<double>(sample) < (start + s.seconds) * kRate) return &s;
      start += s.seconds;
    }
    return nullptr;
  }
  std::int16_t sample(std::uint64_t i) const {
    const Segment* s = segment_at(i);
    if (s == nullptr || s->song.empty()) return 0;
    const double t = static_cast<double>(i) / kRate;
    const double hz = s->notes_hz[static_cast<std::size_t>(t * 2) % s->notes_hz.size()];
    const double value = 6000 * std::sin(2 * std::numbers::pi * hz * t) + 3000 * std::sin(2 * std::numbers::pi * hz * 1.5 * t);
    return static_cast<std::int16_t>(value);
  }
  double length() const {
    double total = 0;
    for (const Segment& s : segments_) total += s.seconds;
    return total;
  }

 private:
  std::vector<Segment> segments_;
};

// The recorder over the radio: sleeps and requests let time pass.
struct World {
  explicit World(Radio radio) : radio(std::move(radio)) {}
  Radio radio;
  std::uint64_t recorded = 0;
  std::optional<std::string> capture_failure;
  // Starts after the first that fail, one each; the clock (wall time) at every start.
  int failing_starts = 0;
  // Starts from the very first that fail, one each (a source not there yet).
  int failing_first_starts = 0;
  // How the failing starts fail.
  audio::CaptureFailure start_failure{"no microphone found"};
  // From this start on (0-based), every start fails so (Windows refusing the device).
  std::optional<std::size_t> refused_from;
  audio::CaptureFailure refusal{"Windows' privacy settings do not let sonarel use the microphone (Settings, Privacy, "
                                "Microphone)",
                                audio::CaptureFailure::Kind::blocked};
  std::vector<double> starts_at;
  double clock = 0;
  bool frozen = false;  // the capture stopped answering
  std::optional<std::string> news;
  // The chosen device that the starts from now on find missing; each new recorder tells it.
  std::optional<std::string> missing_choice;
  std::optional<std::string> untold_missing_choice;
  std::optional<std::uint64_t> last_break;  // of the current recorder, as it counts
  int abandoned = 0;
  std::function<RecognitionOutcome(const std::string& song)> answer = [](const std::string& song) {
    return song.empty() ? RecognitionOutcome{NoMatch{}} : RecognitionOutcome{Found{{song, "Band", "", "", "", ""}}};
  };
  std::vector<double> requests_at;    // recorded seconds at each request
  std::vector<std::string> heard;     // what most of each request's window held
  std::atomic<bool> stop{false};

  void pass(double seconds) {
    clock += seconds;
    if (!frozen) recorded += static_cast<std::uint64_t>(seconds * kRate);
    if (static_cast<double>(recorded) / kRate >= radio.length()) stop = true;
  }

  LoopEnvironment environment() {
    LoopEnvironment environment;
    environment.start_recorder =
        [this](audio::SoundSource) -> std::expected<std::unique_ptr<LoopRecorder>, audio::CaptureFailure> {
      starts_at.push_back(clock);
      if (refused_from && starts_at.size() > *refused_from) return std::unexpected(refusal);
      if (failing_first_starts > 0) {
        --failing_first_starts;
        return std::unexpected(start_failure);
      }
      if (starts_at.size() > 1 && failing_starts > 0) {
        --failing_starts;
        return std::unexpected(start_failure);
      }
      capture_failure.reset();
      frozen = false;
      last_break.reset();
      untold_missing_choice = missing_choice;
      return std::make_unique<Recorder>(*this);
    };
    environment.now = [this] {
      return std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(clock)));
    };
    environment.recognize = [this](std::span<const std::int16_t> samples) {
      requests_at.push_back(static_cast<double>(recorded) / kRate);
      // The song of most of the window.
      std::map<std::string, int> votes;
      for (std::uint64_t i = recorded - samples.size(); i < recorded; i += 160) {
        const Segment* s = radio.segment_at(i);
        ++votes[s ? s->song : std::string()];
      }
      const auto best = std::ranges::max_element(votes, {}, [](const auto& v) { return v.second; })->first;
      heard.push_back(best);
      pass(1.0);  // the request takes a second
      return answer(best);
    };
    environment.sleep = [this](std::chrono::nanoseconds time) { pass(std::chrono::duration<double>(time).count()); };
    return environment;
  }

  class Recorder final : public LoopRecorder {
   public:
    // A recorder counts from its own start; the radio plays on regardless.
    explicit Recorder(World& world) : world_(world), base_(world.recorded) {}
    std::optional<std::string> failure() const override { return world_.capture_failure; }
    double recorded_seconds() const override { return static_cast<double>(world_.recorded - base_) / kRate; }
    std::vector<std::int16_t> latest_samples(double seconds) const override {
      const auto n = std::min<std::uint64_t>({static_cast<std::uint64_t>(seconds * kRate), world_.recorded - base_, 480000});
      std::vector<std::int16_t> out;
      for (std::uint64_t i = world_.recorded - n; i < world_.recorded; ++i) out.push_back(world_.radio.sample(i));
      return out;
    }
    audio::RecordingRead read_from(std::uint64_t from) const override {
      audio::RecordingRead read = LoopRecorder::read_from(from);
      read.last_break = world_.last_break;
      return read;
    }
    audio::CaptureNote take_news() override {
      return {.now_listening_to = std::exchange(world_.news, std::nullopt),
              .missing_choice = std::exchange(world_.untold_missing_choice, std::nullopt)};
    }
    void stop() override {}
    void abandon() override { ++world_.abandoned; }

   private:
    World& world_;
    std::uint64_t base_;
  };
};

struct Result {
  RecognitionOutcome outcome;
  std::vector<std::string> logged;
  std::vector<std::string> notices;
};

Result run(World& world) {
  Result result;
  KeepListeningEvents events;
  events.logged = [&](const history::Track& track) { result.logged.push_back(track.title); };
  events.notice = [&](const std::string& text) { result.notices.push_back(text); };
  result.outcome = keep_listening(audio::SoundSource::microphone, world.stop, [] { return true; }, events,
                                  world.environment(), [] { return 0.5; });
  return result;
}

const std::vector<double> kNotesA{220, 247, 262, 294};
const std::vector<double> kNotesB{523, 587, 659, 784};
const std::vector<double> kNotesC{1047, 1175, 1319, 1568};

TEST(KeepListening, LogsEachSongOnceAcrossAGapAndAHardCutAndSendsNothingInSilence) {
  World world(Radio({{"", {}, 3},
                     {"A", kNotesA, 40},
                     {"", {}, 2},
                     {"B", kNotesB, 40},
                     {"C", kNotesC, 40},
                     {"", {}, 20}}));
  const Result result = run(world);
  EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(std::ranges::find(world.heard, "") == world.heard.end()) << ::testing::PrintToString(world.requests_at);
  EXPECT_LE(world.requests_at.size(), 4u) << ::testing::PrintToString(world.requests_at);
  EXPECT_TRUE(result.notices.empty());
}

TEST(KeepListening, TheSameSongAgainIsLoggedOnlyAfterLongSilence) {
  World world(Radio({{"A", kNotesA, 30}, {"", {}, 3}, {"A", kNotesA, 30}, {"", {}, 15}, {"A", kNotesA, 30}}));
  const Result result = run(world);
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A", "A"}));
}

TEST(KeepListening, AServiceThatAsksToWaitIsToldOnceAndFailuresNeverEndTheRun) {
  World world(Radio({{"A", kNotesA, 400}}));
  int calls = 0;
  world.answer = [&](const std::string& song) -> RecognitionOutcome {
    switch (++calls) {
      case 1: return Failed{"Could not reach Shazam. Check your internet connection."};
      case 2:
      case 3: return Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{150}};
      default: return Found{{song, "Band", "", "", "", ""}};
    }
  };
  const Result result = run(world);
  EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  EXPECT_EQ(result.notices,
            (std::vector<std::string>{"The service asked sonarel to wait; listening continues in 3 minutes."}));
  ASSERT_GE(world.requests_at.size(), 4u);
  EXPECT_GE(world.requests_at[2] - world.requests_at[1], 150.0);
}

// Requests that fail two in a row are said once, with the reason, and the first answer
// after them once; the retry schedule is unchanged and the song is logged.
TEST(KeepListening, AServiceThatCannotBeReachedIsSaidOnceAndItsReturnOnce) {
  World world(Radio({{"A", kNotesA, 400}}));
  int calls = 0;
  world.answer = [&](const std::string& song) -> RecognitionOutcome {
    if (++calls <= 3) return Failed{"Could not reach Shazam. Check your internet connection."};
    return Found{{song, "Band", "", "", "", ""}};
  };
  const Result result = run(world);
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  EXPECT_EQ(result.notices, (std::vector<std::string>{"Could not reach Shazam: no connection. Still listening.",
                                                      "Shazam answers again."}));
  ASSERT_GE(world.requests_at.size(), 4u);
  EXPECT_NEAR(world.requests_at[1] - world.requests_at[0], 15.0, 1.5);
  EXPECT_NEAR(world.requests_at[2] - world.requests_at[1], 30.0, 1.5);
}

TEST(ServiceReach, SaysWhatFailsOnceAndTheReturnOnce) {
  struct Case {
    const char* what;
    std::vector<RecognitionOutcome> outcomes;
    std::vector<std::string> said;
  };
  const RecognitionOutcome unreachable = Failed{"Could not reach Shazam. Check your internet connection."};
  const RecognitionOutcome refused = Failed{"Shazam refused the request (error 500). Try again later."};
  const RecognitionOutcome unreadable = Failed{"Shazam sent an answer sonarel does not understand."};
  const RecognitionOutcome wait = Failed{"Shazam refused the request (error 429). Try again later.", ServiceWait{60}};
  const RecognitionOutcome found = Found{{"A", "Band", "", "", "", ""}};
  const Case cases[] = {
      {"one failure is not said", {unreachable, found}, {}},
      {"two in a row", {unreachable, unreachable, unreachable, NoMatch{}, NoMatch{}},
       {"Could not reach Shazam: no connection. Still listening.", "Shazam answers again."}},
      {"an error answer names its status", {refused, refused},
       {"Could not reach Shazam: it refused the request (error 500). Still listening."}},
      {"an unreadable answer", {unreadable, unreadable}, {"Could not reach Shazam: its answers cannot be read. Still listening."}},
      {"a wait has its own notice", {wait, wait, wait}, {}},
      {"a wait between failures keeps the count", {unreachable, wait, unreachable},
       {"Could not reach Shazam: no connection. Still listening."}},
      {"said again after a return", {unreachable, unreachable, found, unreachable, unreachable},
       {"Could not reach Shazam: no connection. Still listening.", "Shazam answers again.",
        "Could not reach Shazam: no connection. Still listening."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceReach reach;
    std::vector<std::string> said;
    for (const RecognitionOutcome& outcome : c.outcomes) {
      if (auto text = reach.note(outcome)) said.push_back(*text);
    }
    EXPECT_EQ(said, c.said);
  }
}

// Stopped while a request is under way (Ctrl+C in the console): the song it finds is still
// logged, and nothing more is asked.
TEST(KeepListening, ASongThatArrivesWhileStoppingIsStillLogged) {
  World world(Radio({{"A", kNotesA, 100}}));
  world.answer = [&](const std::string& song) -> RecognitionOutcome {
    world.stop = true;
    return Found{{song, "Band", "", "", "", ""}};
  };
  const Result result = run(world);
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  EXPECT_EQ(world.requests_at.size(), 1u);
}

const std::string kWaiting = "The microphone stopped working. Waiting for it\u2026";
const std::string kWaitingAtStart = "Could not open the microphone: no microphone found. Waiting for it\u2026";
const std::string kAgain = "Listening again.";
const std::string kRefusedSentence =
    "Could not open the microphone: Windows' privacy settings do not let sonarel use the microphone (Settings, "
    "Privacy, Microphone).";

// A capture that fails, or stands still for 5 s, is let go; the user hears once that the
// microphone is waited for and once that it is back; it is opened again after 1, 2, 5,
// 10, 30 and then every 30 s; the song still playing is not logged again.
TEST(KeepListening, ALostCaptureIsOpenedAgainWithBackOffAndTheUserToldOnceOnEachSide) {
  struct Case {
    const char* name;
    bool stuck;
    int failing_starts;
    std::vector<double> delays;  // between the loss and the starts that follow it
  };
  const Case cases[] = {
      {"failed, back at once", false, 0, {1}},
      {"failed, back after six tries", false, 5, {1, 3, 8, 18, 48, 78}},
      {"stuck, back at once", true, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Radio({{"A", kNotesA, 400}}));
    world.failing_starts = c.failing_starts;
    double lost_at = 0;
    world.answer = [&](const std::string& song) -> RecognitionOutcome {
      if (lost_at == 0) {
        if (c.stuck) {
          world.frozen = true;
        } else {
          world.capture_failure = "the microphone stopped sending sound";
        }
        lost_at = world.clock;
      }
      return Found{{song, "Band", "", "", "", ""}};
    };
    const Result result = run(world);
    EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
    EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
    EXPECT_EQ(result.notices, (std::vector<std::string>{kWaiting, kAgain}));
    EXPECT_EQ(world.abandoned, c.stuck ? 1 : 0);
    ASSERT_EQ(world.starts_at.size(), c.delays.size() + 1);
    const double noticed_at = lost_at + (c.stuck ? 5.0 : 0.0);
    for (std::size_t i = 0; i < c.delays.size(); ++i) {
      EXPECT_NEAR(world.starts_at[i + 1] - noticed_at, c.delays[i], 0.21) << i;
    }
  }
}

// A source that is not there when keeping listening starts (a USB microphone that comes
// after sign-in, a sound service still starting) is waited for as one lost while running:
// the same back-off, the first sentence saying why it could not be opened (it never
// worked), and the song is logged once it records.
TEST(KeepListening, ASourceMissingAtTheStartIsWaitedForLikeOneLostWhileRunning) {
  struct Case {
    const char* name;
    int failing_starts;
    double radio_seconds;
    std::vector<std::string> notices;
    std::vector<std::string> logged;
    std::vector<double> starts_at;
  };
  const Case cases[] = {
      {"there after three tries", 3, 200, {kWaitingAtStart, kAgain}, {"A"}, {0, 1, 3, 8}},
      {"never there: the run ends on time", 1000, 60, {kWaitingAtStart}, {}, {0, 1, 3, 8, 18, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Radio({{"A", kNotesA, c.radio_seconds}}));
    world.failing_first_starts = c.failing_starts;
    const Result result = run(world);
    EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
    EXPECT_EQ(result.notices, c.notices);
    EXPECT_EQ(result.logged, c.logged);
    ASSERT_EQ(world.starts_at.size(), c.starts_at.size());
    for (std::size_t i = 0; i < c.starts_at.size(); ++i) EXPECT_NEAR(world.starts_at[i], c.starts_at[i], 0.21) << i;
  }
}

// A device that Windows refuses (its privacy settings block the microphone) cannot come
// back by waiting: the run ends at once with the reason and where to change it, whether
// it is refused at the start or when it is opened again after a loss; a song heard before
// stays logged.
TEST(KeepListening, ADeviceThatWindowsRefusesEndsTheRunWithTheReason) {
  struct Case {
    const char* name;
    std::size_t refused_from;     // the first start (0-based) that Windows refuses
    int failing_first_starts;     // before it: starts that find no microphone
    bool lost_after_first_song;   // the capture fails once the first song is found
    std::vector<std::string> notices;
    std::vector<std::string> logged;
    std::size_t starts;
  };
  const Case cases[] = {
      {"refused at the start", 0, 0, false, {}, {}, 1},
      {"no microphone at first, then refused", 2, 2, false, {kWaitingAtStart}, {}, 3},
      {"refused when opened again after a loss", 1, 0, true, {kWaiting}, {"A"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Radio({{"A", kNotesA, 300}}));
    world.refused_from = c.refused_from;
    world.failing_first_starts = c.failing_first_starts;
    world.answer = [&](const std::string& song) -> RecognitionOutcome {
      if (c.lost_after_first_song) world.capture_failure = "microphone stopped working";
      return Found{{song, "Band", "", "", "", ""}};
    };
    const Result result = run(world);
    EXPECT_EQ(result.outcome, RecognitionOutcome{Failed{kRefusedSentence}});
    EXPECT_EQ(result.notices, c.notices);
    EXPECT_EQ(result.logged, c.logged);
    EXPECT_EQ(world.starts_at.size(), c.starts);
    EXPECT_FALSE(world.stop.load()) << "the run ended before the radio did";
  }
}

// An endpoint that is refused until sonarel restarts (its driver never returned from an
// earlier call) is said once while the run waits, with that advice, and the run goes on
// waiting: the default may move to another device, which opens.
TEST(KeepListening, AnEndpointRefusedUntilARestartIsSaidOnceWhileWaiting) {
  World world(Radio({{"A", kNotesA, 400}}));
  world.failing_starts = 4;
  world.start_failure = {audio::kEndpointStuckReason, audio::CaptureFailure::Kind::unanswered};
  int requests = 0;
  world.answer = [&](const std::string& song) -> RecognitionOutcome {
    if (++requests == 1) world.frozen = true;
    return Found{{song, "Band", "", "", "", ""}};
  };
  const Result result = run(world);
  EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(result.notices,
            (std::vector<std::string>{kWaiting, "Could not open the microphone: " + std::string(audio::kEndpointStuckReason) + ".",
                                      kAgain}));
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  EXPECT_EQ(world.abandoned, 1);
  EXPECT_EQ(world.starts_at.size(), 6u);
}

TEST(KeepListening, AStopWhileWaitingForTheMicrophoneEndsTheRun) {
  World world(Radio({{"A", kNotesA, 60}}));
  world.failing_starts = 1000;
  world.answer = [&](const std::string&) -> RecognitionOutcome {
    world.capture_failure = "the microphone stopped sending sound";
    return NoMatch{};
  };
  const Result result = run(world);  // the radio's end stops it while it waits
  EXPECT_EQ(result.outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(result.notices, (std::vector<std::string>{kWaiting}));
}

// The chosen microphone not there at the start: the default is recorded and that is said
// once. Gone during the run: the wait is said, then the default in place of "Listening
// again.".
TEST(KeepListening, AMissingChoiceIsSaidAtTheStartOrInPlaceOfListeningAgain) {
  const std::string said = "The microphone \"USB Microphone\" is not connected; listening to the default microphone.";
  struct Case {
    const char* name;
    bool missing_at_start;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"missing at the start", true, {said}},
      {"went during the run", false, {kWaiting, said}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Radio({{"A", kNotesA, 200}}));
    if (c.missing_at_start) world.missing_choice = "USB Microphone";
    int requests = 0;
    world.answer = [&](const std::string& song) -> RecognitionOutcome {
      if (++requests == 1 && !c.missing_at_start) {
        world.capture_failure = "microphone stopped working";
        world.missing_choice = "USB Microphone";
      }
      return Found{{song, "Band", "", "", "", ""}};
    };
    const Result result = run(world);
    EXPECT_EQ(result.notices, c.notices);
    EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  }
}

// A device the run moved to with the system's default is named once; the break in the
// recording is lost sound, so the song playing on is not logged a second time, and what
// follows it is heard afresh: asked about once the music after it has played 8 s, not
// compared with what came before. A real break lies at the newest sample, in a step
// not yet complete when the reader first sees it.
TEST(KeepListening, MovingToTheNewDefaultIsSaidOnceAndTheSongGoesOnUnlogged) {
  struct Case {
    const char* where;
    std::function<std::uint64_t(std::uint64_t recorded)> break_at;
  };
  const Case cases[] = {
      {"within a step not yet read", [](std::uint64_t recorded) { return recorded - 8000 * 3 - 4000; }},
      {"at the newest sample", [](std::uint64_t recorded) { return recorded; }},
      {"at the start of the step not yet complete", [](std::uint64_t recorded) { return recorded / 8000 * 8000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    World world(Radio({{"A", kNotesA, 120}}));
    int requests = 0;
    double break_seconds = 0;
    world.answer = [&](const std::string& song) -> RecognitionOutcome {
      if (++requests == 1) {
        world.news = "Headset";
        world.last_break = c.break_at(world.recorded);
        break_seconds = static_cast<double>(*world.last_break) / kRate;
      }
      return Found{{song, "Band", "", "", "", ""}};
    };
    const Result result = run(world);
    EXPECT_EQ(result.notices, (std::vector<std::string>{"Now listening to Headset."}));
    EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
    ASSERT_GE(world.requests_at.size(), 2u);  // the song after the break was asked about
    // 8 s of music after the break, and at least 15 s after the first request.
    EXPECT_LT(world.requests_at[1], std::max(break_seconds + 8.0, world.requests_at[0] + 15.0) + 2.0);
  }
}

// A reader held up for longer than the recording holds (40 s inside one request) misses
// sound: that is not silence, so the song still playing is not logged again.
TEST(KeepListening, SoundTheReaderFellBehindOnIsNeitherSilenceNorANewSong) {
  World world(Radio({{"A", kNotesA, 200}}));
  int requests = 0;
  world.answer = [&](const std::string& song) -> RecognitionOutcome {
    if (++requests == 1) world.pass(40.0);
    return Found{{song, "Band", "", "", "", ""}};
  };
  const Result result = run(world);
  EXPECT_EQ(result.logged, (std::vector<std::string>{"A"}));
  EXPECT_GE(world.requests_at.size(), 2u);
}

TEST(ConsoleKeepListening, PrintsATimedLinePerSongKeepsEachAndEndsAfterItsMinutes) {
  World world(Radio({{"A", kNotesA, 40}, {"", {}, 3}, {"B", kNotesB, 600}}));
  std::vector<std::string> lines;
  std::vector<std::string> kept;
  const console::ConsoleKeepListening run{
      .source = audio::SoundSource::microphone,
      .minutes = 1.5,
      .clock_text = [] { return std::string("12:34:56"); },
      .log_song = [&](const history::Track& track) { kept.push_back(track.title); },
      .jitter = [] { return 0.5; },
  };
  // The console's clock is the recording's.
  const auto now = [&] {
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(world.recorded * 1'000'000 / 16000));
  };
  const std::atomic<bool> never{false};
  const int status = console::run_console_keep_listening(run, never, world.environment(), now,
                                                [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kept, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "12:34:56\tOk(Some(Track { title: \"A\", artist: \"Band\", album: \"\", year: \"\", url: \"\", "
                      "recognized_at: \"\" }))\n");
  EXPECT_NEAR(static_cast<double>(world.recorded) / kRate, 90.0, 1.5);
}

// The console's run ends with an error when Windows refuses the device: the reason on
// standard output and a status that is not 0; a device that is only missing is waited for
// until the minutes are over, its reason said once, and the status stays 0.
TEST(ConsoleKeepListening, ADeviceThatWindowsRefusesEndsTheRunWithAnErrorStatus) {
  struct Case {
    const char* name;
    bool refused;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"refused", true, 1, "12:34:56\tErr(\"" + kRefusedSentence + "\")\n"},
      {"no microphone", false, 0, "12:34:56\t" + kWaitingAtStart + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Radio({{"A", kNotesA, 600}}));
    if (c.refused) {
      world.refused_from = 0;
    } else {
      world.failing_first_starts = 1000;
    }
    std::vector<std::string> lines;
    const console::ConsoleKeepListening run{
        .source = audio::SoundSource::microphone,
        .minutes = 1.0,
        .clock_text = [] { return std::string("12:34:56"); },
        .log_song = [](const history::Track&) {},
        .jitter = [] { return 0.5; },
    };
    const auto now = [&] {
      return std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(world.clock)));
    };
    const std::atomic<bool> never{false};
    const int status = console::run_console_keep_listening(run, never, world.environment(), now,
                                                           [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lines, (std::vector<std::string>{c.line}));
  }
}

TEST(ServiceWaitText, SaysWholeMinutesRoundedUpAndNoTimeForAWaitWithinTheUsualGap) {
  EXPECT_EQ(service_wait_text(0), "The service asked sonarel to wait a moment; listening continues.");
  EXPECT_EQ(service_wait_text(15), "The service asked sonarel to wait a moment; listening continues.");
  EXPECT_EQ(service_wait_text(16), "The service asked sonarel to wait; listening continues in 1 minute.");
  EXPECT_EQ(service_wait_text(30), "The service asked sonarel to wait; listening continues in 1 minute.");
  EXPECT_EQ(service_wait_text(60), "The service asked sonarel to wait; listening continues in 1 minute.");
  EXPECT_EQ(service_wait_text(61), "The service asked sonarel to wait; listening continues in 2 minutes.");
  EXPECT_EQ(service_wait_text(900), "The service asked sonarel to wait; listening continues in 15 minutes.");
}

TEST(SoundFeatures, TheSameSoundIsAlikeAndOtherNotesAreNot) {
  FeatureExtractor extractor;
  const auto step_of = [](const std::vector<double>& notes, std::uint64_t from) {
    Radio radio({{"x", notes, 100}});
    std::vector<std::int16_t> step(kFeatureStepSamples);
    for (std::size_t i = 0; i < step.size(); ++i) step[i] = radio.sample(from + i);
    return step;
  };
  const SoundFeatures a1 = extractor.features(step_of(kNotesA, 0));
  const SoundFeatures a2 = extractor.features(step_of(kNotesA, 64000));  // the same note 4 s later
  const SoundFeatures c = extractor.features(step_of(kNotesC, 0));
  EXPECT_GT(similarity(a1, a2), 0.99f);
  EXPECT_LT(similarity(a1, c), 0.5f);
  EXPECT_NEAR(a1.loudness_db, -16.8, 0.5);  // two sines of 6000 and 3000: RMS 4743
  const SoundFeatures silence = extractor.features(std::vector<std::int16_t>(kFeatureStepSamples, 0));
  EXPECT_TRUE(std::isinf(silence.loudness_db));
  EXPECT_EQ(similarity(silence, a1), 0.0f);
}

// Syllables with pauses between them spread their frames' levels far; a held note does not.
TEST(SoundFeatures, SpeechLikeBurstsSpreadTheirLevelsAndAHeldNoteDoesNot) {
  FeatureExtractor extractor;
  std::vector<std::int16_t> held(kFeatureStepSamples), bursts(kFeatureStepSamples);
  for (std::size_t i = 0; i < held.size(); ++i) {
    const double tone = 6000.0 * std::sin(2 * std::numbers::pi * 220.0 * static_cast<double>(i) / kRate);
    held[i] = static_cast<std::int16_t>(tone);
    // 120 ms of sound, 80 ms of near silence, as syllables and the gaps between them.
    bursts[i] = static_cast<std::int16_t>((i % 3200) < 1920 ? tone : tone / 300.0);
  }
  EXPECT_LT(extractor.features(held).level_spread_db, 1.0);
  EXPECT_GT(extractor.features(bursts).level_spread_db, SongSegments::kSpeechSpread);
  EXPECT_EQ(extractor.features(std::vector<std::int16_t>(kFeatureStepSamples, 0)).level_spread_db, 0.0);
}

}  // namespace
}  // namespace sonarel::listening
