#include "listening/recognition_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/capture_loop.h"
#include "audio/fake_capture_device.h"
#include "fake_world.h"
#include "listening/device_choices.h"
#include "listening/recorder_adapter.h"

namespace sonarel::listening {
namespace {

using namespace std::chrono_literals;
using recognition::Failed;
using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;
using testing::FakeWorld;

constexpr audio::SoundSource kMicrophone = audio::SoundSource::microphone;

const history::Track kSong{"Title", "Artist", "Album", "1999", "https://example.invalid/song", "2024-01-02T03:04:05"};

RecognitionOutcome run(FakeWorld& world, const std::atomic<bool>& stop) {
  return recognition_loop(kMicrophone, stop, world.progress(), world.environment());
}

RecognitionOutcome run(FakeWorld& world) {
  std::atomic<bool> stop{false};
  return run(world, stop);
}

TEST(RecognitionLoop, InstantAnswersGiveSevenAttemptsAndSixProgressReports) {
  FakeWorld world;
  EXPECT_EQ(run(world), RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(world.attempts_at, (std::vector<double>{4, 7, 10, 13, 16, 19, 20}));
  EXPECT_EQ(world.attempt_samples, (std::vector<std::size_t>{64'000, 112'000, 160'000, 192'000, 192'000, 192'000, 192'000}));
  EXPECT_EQ(world.count("progress"), 6);
  ASSERT_FALSE(world.events.empty());
  EXPECT_EQ(world.events.front(), "start");
  EXPECT_EQ(world.events.back(), "stop");
  EXPECT_EQ(world.count("stop"), 1);
  for (auto sleep : world.sleeps) EXPECT_EQ(sleep, 100ms);
  // Progress follows each attempt but the last.
  std::vector<std::string> expected{"start"};
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {"attempt", "progress"});
  expected.insert(expected.end(), {"attempt", "stop"});
  EXPECT_EQ(world.events, expected);
}

TEST(RecognitionLoop, SlowRequestsMakeFewerAttemptsStartedAsSoonAsTheLastReturns) {
  FakeWorld world;
  world.request_duration = 5s;
  EXPECT_EQ(run(world), RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(world.attempts_at, (std::vector<double>{4, 9, 14, 19, 24}));
  EXPECT_EQ(world.count("progress"), 4);
}

TEST(RecognitionLoop, LengthReachingTheLimitEarlyMakesThatAttemptTheLast) {
  FakeWorld world;
  world.request_duration = 13s;
  EXPECT_EQ(run(world), RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(world.attempts_at, (std::vector<double>{4, 17, 30}));
  EXPECT_EQ(world.count("progress"), 2);
}

TEST(RecognitionLoop, FoundEndsTheRunAtOnce) {
  FakeWorld world;
  world.answer = [](int i) -> RecognitionOutcome {
    if (i == 2) return Found{kSong};
    return NoMatch{};
  };
  EXPECT_EQ(run(world), RecognitionOutcome{Found{kSong}});
  EXPECT_EQ(world.attempts_at.size(), 3u);
  EXPECT_EQ(world.count("progress"), 2);
  EXPECT_EQ(world.events.back(), "stop");
}

TEST(RecognitionLoop, StopBeforeTheMicrophoneRunsWaitsForTheStartThenEnds) {
  FakeWorld world;
  std::atomic<bool> stop{true};
  EXPECT_EQ(run(world, stop), RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(world.events, (std::vector<std::string>{"start", "stop"}));

  FakeWorld failing;
  failing.start_failure = "no microphone found";
  EXPECT_EQ(run(failing, stop), RecognitionOutcome{Failed{"Could not open the microphone: no microphone found."}});
}

TEST(RecognitionLoop, StopWhileWaitingForAudioIsSeenAtTheNextPoll) {
  FakeWorld world;
  std::atomic<bool> stop{false};
  LoopEnvironment environment = world.environment();
  environment.sleep = [&](std::chrono::nanoseconds time) {
    world.pass(time);
    if (world.recorded_seconds() >= 2.0) stop = true;
  };
  EXPECT_EQ(recognition_loop(kMicrophone, stop, world.progress(), environment), RecognitionOutcome{NoMatch{}});
  EXPECT_TRUE(world.attempts_at.empty());
  EXPECT_EQ(world.recorded_seconds(), 2.0);
  EXPECT_EQ(world.events.back(), "stop");
}

TEST(RecognitionLoop, StopDuringARequestDiscardsEvenAFoundSong) {
  for (RecognitionOutcome answer : {RecognitionOutcome{Found{kSong}}, RecognitionOutcome{Failed{"Could not reach Shazam."}},
                                    RecognitionOutcome{NoMatch{}}}) {
    FakeWorld world;
    std::atomic<bool> stop{false};
    world.answer = [&](int i) { return i == 1 ? answer : RecognitionOutcome{NoMatch{}}; };
    world.during_request = [&](int i) {
      if (i == 1) stop = true;
    };
    EXPECT_EQ(run(world, stop), RecognitionOutcome{NoMatch{}});
    EXPECT_EQ(world.attempts_at.size(), 2u);
    EXPECT_EQ(world.count("progress"), 1);
    EXPECT_EQ(world.events.back(), "stop");
  }
}

TEST(RecognitionLoop, CaptureFailureIsSeenBetweenAttemptsAndAFoundSongWins) {
  FakeWorld found;
  found.answer = [](int) -> RecognitionOutcome { return Found{kSong}; };
  found.during_request = [&](int) { found.capture_failure = "the microphone stopped sending sound"; };
  EXPECT_EQ(run(found), RecognitionOutcome{Found{kSong}});

  FakeWorld nothing;
  nothing.during_request = [&](int i) {
    if (i == 1) nothing.capture_failure = "the microphone stopped sending sound";
  };
  EXPECT_EQ(run(nothing), RecognitionOutcome{Failed{"Microphone stopped working: the microphone stopped sending sound."}});
  EXPECT_EQ(nothing.attempts_at.size(), 2u);
  EXPECT_EQ(nothing.count("progress"), 2);  // the attempt itself finished normally
  EXPECT_EQ(nothing.events.back(), "stop");
}

TEST(RecognitionLoop, CaptureFailureWhileWaitingEndsTheRun) {
  FakeWorld world;
  LoopEnvironment environment = world.environment();
  environment.sleep = [&](std::chrono::nanoseconds time) {
    world.pass(time);
    if (world.recorded_seconds() >= 1.0) {
      world.capture_failure = "microphone stopped working: Windows returned an error: (0x88890004)";
    }
  };
  std::atomic<bool> stop{false};
  EXPECT_EQ(recognition_loop(kMicrophone, stop, world.progress(), environment),
            RecognitionOutcome{Failed{"Microphone stopped working: microphone stopped working: Windows returned an "
                                      "error: (0x88890004)."}});
  EXPECT_TRUE(world.attempts_at.empty());
}

struct LastErrorCase {
  const char* name;
  std::vector<RecognitionOutcome> answers;  // seven attempts
  RecognitionOutcome expected;
};

TEST(RecognitionLoop, OnlyTheLastAttemptsFailureIsReturned) {
  const Failed e{"Could not reach Shazam. Check your internet connection."};
  const Failed other{"Shazam answered with an error."};
  const LastErrorCase cases[] = {
      {"six failures then no match", {e, e, e, e, e, e, NoMatch{}}, NoMatch{}},
      {"only the seventh fails", {NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, e}, e},
      {"all fail, the last message wins", {other, other, other, other, other, other, e}, e},
      {"all fail alike", {e, e, e, e, e, e, e}, e},
      {"all no match", {NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}, NoMatch{}}, NoMatch{}},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.answer = [&](int i) { return c.answers.at(static_cast<std::size_t>(i)); };
    EXPECT_EQ(run(world), c.expected) << c.name;
    EXPECT_EQ(world.attempts_at.size(), 7u) << c.name;
    EXPECT_EQ(world.count("progress"), 6) << c.name;
  }
}

TEST(RecognitionLoop, StartFailureTextsBecomeSentences) {
  const std::pair<std::string, std::string> cases[] = {
      {"no microphone found", "Could not open the microphone: no microphone found."},
      {"audio system: Windows returned an error: Class not registered (0x80040154)",
       "Could not open the microphone: audio system: Windows returned an error: Class not registered (0x80040154)."},
      {"could not open the microphone: Windows returned an error: (0x88890008)",
       "Could not open the microphone: could not open the microphone: Windows returned an error: (0x88890008)."},
      {"the recording thread stopped unexpectedly",
       "Could not open the microphone: the recording thread stopped unexpectedly."},
  };
  for (const auto& [reason, message] : cases) {
    FakeWorld world;
    world.start_failure = reason;
    EXPECT_EQ(run(world), RecognitionOutcome{Failed{message}});
    EXPECT_EQ(world.events, (std::vector<std::string>{"start"}));
    EXPECT_EQ(world.count("progress"), 0);
  }
}

TEST(RecognitionLoop, TheRunRecordsTheSourceItIsGiven) {
  FakeWorld world;
  run(world);
  EXPECT_EQ(world.started_sources, (std::vector<audio::SoundSource>{kMicrophone}));
}

// Waits until the recorder reports at least `samples`; false when its capture failed or,
// as a guard against a broken capture only, after ten seconds.
bool wait_for_length(const LoopRecorder& recorder, std::int64_t samples) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (recorder.recorded_seconds() * 16000.0 < static_cast<double>(samples)) {
    if (recorder.failure() || std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(RecognitionLoop, QuietLoopbackRunsTheWholeScheduleOnItsClockAndEndsWithoutAMatch) {
  // What this computer plays, while nothing plays: the real recorder over an endpoint that
  // sends no packet at all and has a clock. The clock advances only with the loop's sleeps,
  // and each sleep ends once the capture has turned the new clock into silence, so the
  // loop's next look sees exactly that length however the threads are scheduled.
  auto device = std::make_shared<audio::testing::FakeDeviceControl>();
  device->when_idle = audio::testing::WhenIdle::quiet_at_once;
  device->has_running_time = true;
  const auto clock = [&] { return std::chrono::nanoseconds(device->clock.load()); };

  std::vector<double> attempts_at;                  // recorded seconds when each request began
  std::vector<std::chrono::nanoseconds> clock_at;  // the endpoint's clock then
  int progress = 0;
  std::atomic<bool> stop{false};
  const LoopRecorder* recorder = nullptr;
  LoopEnvironment environment;
  environment.start_recorder = [&](audio::SoundSource) {
    auto started = start_loop_recorder(audio::testing::fake_device(device));
    if (started) recorder = started->get();
    return started;
  };
  environment.recognize = [&](std::span<const std::int16_t> samples) {
    attempts_at.push_back(static_cast<double>(samples.size()) / 16000.0);
    clock_at.push_back(clock());
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
    return RecognitionOutcome{NoMatch{}};
  };
  environment.sleep = [&](std::chrono::nanoseconds time) {
    device->clock += time.count();
    // Silence starts once the endpoint has been quiet for a while since it opened (at 0),
    // then trails the clock by the allowance.
    const auto running = clock();
    const std::int64_t due =
        running >= audio::kQuietBeforeSilence ? (running - audio::kSilenceAllowance).count() * 16 / 1'000'000 : 0;
    if (!wait_for_length(*recorder, due)) {
      ADD_FAILURE() << "the capture did not reach " << due << " samples at " << running.count() << " ns";
      stop = true;
    }
  };
  const auto outcome = recognition_loop(audio::SoundSource::system_audio, stop, [&] { ++progress; }, environment);

  EXPECT_EQ(outcome, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(progress, 6);
  // Seconds sent: the newest 12 at most, of 4, 7, 10, 13, 16, 19 and 20 recorded.
  EXPECT_EQ(attempts_at, (std::vector<double>{4, 7, 10, 12, 12, 12, 12}));
  // The recorded length trails the clock by the allowance.
  using std::chrono::milliseconds;
  EXPECT_EQ(clock_at, (std::vector<std::chrono::nanoseconds>{milliseconds(4200), milliseconds(7200), milliseconds(10200),
                                                             milliseconds(13200), milliseconds(16200),
                                                             milliseconds(19200), milliseconds(20200)}));
  EXPECT_TRUE(device->stopped);
}

}  // namespace
}  // namespace sonarel::listening

namespace sonarel::listening {
namespace {

// A device that goes away mid-run is opened once more: the run goes on over the new one
// when it opens, and fails with the first reason when it does not.
TEST(RecognitionLoopRecovery, AFailedCaptureIsOpenedOnceMoreBeforeTheRunGivesUp) {
  struct Case {
    const char* name;
    bool reopens;
    RecognitionOutcome expected;
  };
  const Case cases[] = {
      {"opens again", true, Found{kSong}},
      {"stays away", false,
       Failed{"Microphone stopped working: microphone stopped working: Windows returned an error: (0x88890004)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.during_request = [&](int i) {
      if (i == 0) world.capture_failure = "microphone stopped working: Windows returned an error: (0x88890004)";
    };
    world.on_start = [&](int start) {
      if (start == 0) return;
      world.capture_failure.reset();
      if (!c.reopens) world.start_failure = "no microphone found";
    };
    world.answer = [](int i) -> RecognitionOutcome { return i == 1 ? RecognitionOutcome{Found{kSong}} : NoMatch{}; };
    EXPECT_EQ(run(world), c.expected);
    EXPECT_EQ(world.starts, 2);
  }
}

// A chosen device that is not there: the run records the default and says so once, at
// its start or when the device went during the run and the reopening found it gone.
TEST(RecognitionLoopRecovery, AMissingChoiceIsSaidOnceInARun) {
  const std::string said = "The microphone \"USB Microphone\" is not connected; listening to the default microphone.";
  struct Case {
    const char* name;
    bool missing_at_start;
    bool lost_during_run;
  };
  const Case cases[] = {
      {"missing at the start", true, false},
      {"missing at the start and after the reopening", true, true},
      {"went during the run", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    if (c.missing_at_start) world.missing_choice = "USB Microphone";
    world.during_request = [&](int i) {
      if (i == 0 && c.lost_during_run) world.capture_failure = "microphone stopped working";
    };
    world.on_start = [&](int start) {
      if (start == 0) return;
      world.capture_failure.reset();
      world.missing_choice = "USB Microphone";
    };
    world.answer = [](int i) -> RecognitionOutcome { return i == 1 ? RecognitionOutcome{Found{kSong}} : NoMatch{}; };
    std::vector<std::string> notices;
    const std::atomic<bool> stop{false};
    const RecognitionOutcome outcome = recognition_loop(kMicrophone, stop, world.progress(), world.environment(),
                                                        [&](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(outcome, RecognitionOutcome{Found{kSong}});
    EXPECT_EQ(notices, std::vector<std::string>{said});
  }
}

TEST(MissingChoiceText, NamesTheDeviceAndItsTwinForOutputs) {
  EXPECT_EQ(audio::missing_choice_text(audio::SoundSource::microphone, "Zoom H1"),
            "The microphone \"Zoom H1\" is not connected; listening to the default microphone.");
  EXPECT_EQ(audio::missing_choice_text(audio::SoundSource::system_audio, "Headphones"),
            "The output \"Headphones\" is not connected; listening to the default output.");
}

TEST(RecognitionLoopRecovery, ADeviceThatFailsAgainAfterReopeningEndsTheRun) {
  FakeWorld world;
  world.capture_failure = "the microphone stopped sending sound";
  EXPECT_EQ(run(world), RecognitionOutcome{Failed{"Microphone stopped working: the microphone stopped sending sound."}});
  EXPECT_EQ(world.starts, 2);
}

// A capture whose recording stands still for 5 s of wall time is let go: the run ends at
// once with the source's stopped-working text, without waiting for it or opening again.
TEST(RecognitionLoopRecovery, AStuckCaptureEndsTheRunAfterFiveSecondsWithoutWaitingForIt) {
  struct Case {
    audio::SoundSource source;
    const char* expected;
  };
  const Case cases[] = {
      {audio::SoundSource::microphone, "Microphone stopped working: the microphone stopped answering."},
      {audio::SoundSource::system_audio, "This computer's sound stopped working: the output device stopped answering."},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.during_request = [&](int) { world.frozen = true; };
    std::atomic<bool> stop{false};
    const auto outcome = recognition_loop(c.source, stop, world.progress(), world.environment());
    EXPECT_EQ(outcome, RecognitionOutcome{Failed{c.expected}});
    EXPECT_EQ(world.starts, 1);
    EXPECT_EQ(world.count("abandon"), 1);
    EXPECT_EQ(world.count("stop"), 0);
    EXPECT_EQ(world.clock, 4s + 5s);  // the first attempt at 4 s, then 5 s standing still
  }
}

// A pause the program was not told of (the system slept while only a console ran, the
// process was frozen): the capture recorded nothing in it either, and the first check
// after it is no reason to let go of a healthy capture.
TEST(RecognitionLoopRecovery, AnUntoldPauseIsNotAStuckCapture) {
  for (const auto pause : {std::chrono::nanoseconds(6s), std::chrono::nanoseconds(30s), std::chrono::nanoseconds(8h)}) {
    SCOPED_TRACE(pause.count());
    FakeWorld world;
    world.answer = [](int i) -> RecognitionOutcome {
      if (i == 1) return Found{kSong};
      return NoMatch{};
    };
    LoopEnvironment environment = world.environment();
    int polls = 0;
    environment.sleep = [&](std::chrono::nanoseconds time) {
      // 5 s into the run one sleep lasts the pause, and nothing is recorded in it.
      world.frozen = ++polls == 50;
      world.pass(world.frozen ? time + pause : time);
      world.frozen = false;
    };
    std::atomic<bool> stop{false};
    EXPECT_EQ(recognition_loop(kMicrophone, stop, world.progress(), environment), RecognitionOutcome{Found{kSong}});
    EXPECT_EQ(world.count("abandon"), 0);
    EXPECT_EQ(world.starts, 1);
  }
}

// While the system sleeps no sound is expected; after it wakes the capture opens again.
TEST(RecognitionLoopRecovery, SleepIsNotStuckAndResumeOpensTheCaptureAgain) {
  FakeWorld world;
  world.system_sleep = std::make_shared<SystemSleep>();
  world.answer = [&](int i) -> RecognitionOutcome {
    if (i == 0) {
      world.system_sleep->suspending();
      world.frozen = true;
      world.pass(60s);  // asleep for a minute
    }
    if (i == 1) return Found{kSong};
    return NoMatch{};
  };
  LoopEnvironment environment = world.environment();
  int polls_asleep = 0;
  environment.sleep = [&](std::chrono::nanoseconds time) {
    world.pass(time);
    if (world.system_sleep->asleep.load() && ++polls_asleep == 100) {  // 10 s more of sleep
      world.frozen = false;
      world.system_sleep->resumed();
    }
  };
  std::atomic<bool> stop{false};
  EXPECT_EQ(recognition_loop(kMicrophone, stop, world.progress(), environment), RecognitionOutcome{Found{kSong}});
  EXPECT_EQ(world.count("abandon"), 0);
  EXPECT_EQ(world.count("reopen"), 1);
}

// A device chosen in the Settings dialog while a run goes on: the capture of a run over
// that kind of device opens again, once for each new choice, and the run goes on over it;
// a run over the other kind goes on untouched (opening it again would cost a request).
TEST(RecognitionLoopRecovery, ANewChoiceOfDeviceOpensOnlyTheCaptureOfItsKind) {
  const audio::Device headset{"{0.0.1.00000000}.{headset}", "Headset"};
  const audio::Device speakers{"{0.0.0.00000000}.{speakers}", "Speakers"};
  struct Case {
    const char* chosen;
    audio::DeviceChoice microphone;
    audio::DeviceChoice output;
    int microphone_reopens;
    int system_reopens;
  };
  const Case cases[] = {
      {"another microphone", headset, std::nullopt, 1, 0},
      {"another output", std::nullopt, speakers, 0, 1},
      {"both", headset, speakers, 1, 1},
      {"the same devices again", std::nullopt, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    for (const audio::SoundSource source : {audio::SoundSource::microphone, audio::SoundSource::system_audio}) {
      SCOPED_TRACE(std::string(c.chosen) + (source == kMicrophone ? ", a run over the microphone" : ", a run over the output"));
      FakeWorld world;
      DeviceChoices choices;
      world.answer = [&](int i) -> RecognitionOutcome {
        if (i == 0) choices.choose(c.microphone, c.output);
        if (i == 1) return Found{kSong};
        return NoMatch{};
      };
      LoopEnvironment environment = world.environment();
      environment.device_changes = choices.changes();
      std::atomic<bool> stop{false};
      EXPECT_EQ(recognition_loop(source, stop, world.progress(), environment), RecognitionOutcome{Found{kSong}});
      EXPECT_EQ(world.count("reopen"), source == kMicrophone ? c.microphone_reopens : c.system_reopens);
      EXPECT_EQ(world.count("abandon"), 0);
      EXPECT_EQ(world.starts, 1);
    }
  }
}

}  // namespace
}  // namespace sonarel::listening
