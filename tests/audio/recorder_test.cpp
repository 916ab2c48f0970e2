#include "audio/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <algorithm>
#include <future>

#include "audio/capture_loop.h"
#include "audio/fake_capture_device.h"

namespace sonarel::audio {
namespace {

using testing::FakeDeviceControl;
using testing::WhenIdle;
using testing::fake_device;

std::vector<std::int16_t> ramp(std::size_t count, std::int16_t first = 0) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(first + static_cast<std::int16_t>(i % 30000));
  return samples;
}

std::shared_ptr<FakeDeviceControl> control_with(std::deque<testing::FakePacket> packets) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->packets = std::move(packets);
  return control;
}

TEST(ByteQueue, TakesPairsLowByteFirstAsTwosComplement) {
  ByteQueue queue;
  const std::uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
  queue.append_bytes(bytes, sizeof bytes);
  std::vector<std::int16_t> samples;
  queue.drain_into(samples);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0x1234, -1, -32768, 32767}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ByteQueue, OddByteWaitsForTheNextPacket) {
  ByteQueue queue;
  std::vector<std::int16_t> samples;
  const std::uint8_t first[] = {0x01, 0x02, 0x03};
  queue.append_bytes(first, sizeof first);
  queue.drain_into(samples);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0x0201}));
  EXPECT_EQ(queue.size(), 1u);

  const std::uint8_t second[] = {0x04};
  queue.append_bytes(second, sizeof second);
  queue.drain_into(samples);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0x0201, 0x0403}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ByteQueue, SilentPacketBecomesZerosWithoutReadingItsBytes) {
  ByteQueue queue;
  const std::uint8_t garbage[] = {0x7F, 0x7F, 0x7F, 0x7F};
  queue.append(Packet{garbage, 2, true});
  queue.append(Packet{nullptr, 1, true});
  std::vector<std::int16_t> samples;
  queue.drain_into(samples);
  EXPECT_EQ(samples, (std::vector<std::int16_t>{0, 0, 0}));
}

struct CountCase {
  double seconds;
  std::size_t available;
  std::size_t expected;
};

TEST(SampleCountFor, TruncatesClampsAndRejectsNonsense) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CountCase cases[] = {
      {12.0, 100'000, 100'000}, {12.0, 300'000, 192'000}, {12.0, 192'000, 192'000},
      {0.0, 50, 0},             {-1.0, 50, 0},            {nan, 50, 0},
      {-inf, 50, 0},            {inf, 50, 50},            {1e30, 50, 50},
      {0.0001, 50, 1},          {0.00009, 50, 1},         {0.00006, 50, 0},
      {1.5, 1'000'000, 24'000},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(sample_count_for(c.seconds, c.available), c.expected) << c.seconds << " s of " << c.available;
  }
}

TEST(RecorderStart, ReportsTheDeviceFailureText) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->open_failure = "no microphone found";
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_FALSE(recorder.has_value());
  EXPECT_EQ(recorder.error().reason, "no microphone found");
}

TEST(RecorderStart, ThreadThatEndsWithoutReportingIsNoticed) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->throw_on_open = true;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_FALSE(recorder.has_value());
  EXPECT_EQ(recorder.error().reason, "the recording thread stopped unexpectedly");

  auto no_device = Recorder::start([]() -> std::unique_ptr<CaptureDevice> { throw std::bad_function_call(); });
  ASSERT_FALSE(no_device.has_value());
  EXPECT_EQ(no_device.error().reason, "the recording thread stopped unexpectedly");
}

// A failed start returns only after its capture thread is done: nothing of it runs
// on behind the caller, even when releasing the device takes a while.
TEST(RecorderStart, FailedStartHasEndedItsThreadOnReturn) {
  for (const bool throws : {false, true}) {
    auto control = std::make_shared<FakeDeviceControl>();
    control->release_delay = std::chrono::milliseconds(200);
    if (throws) {
      control->throw_on_open = true;
    } else {
      control->open_failure = "no microphone found";
    }
    ASSERT_FALSE(Recorder::start(fake_device(control)).has_value());
    std::lock_guard lock(control->mutex);
    EXPECT_TRUE(control->released) << (throws ? "exception" : "failure text");
  }
}

TEST(Recorder, AppendsAudibleAndSilentPacketsInOrder) {
  auto control = control_with({FakeDeviceControl::audible({1, -2, 3}), FakeDeviceControl::silence(1600),
                               FakeDeviceControl::audible({}), FakeDeviceControl::audible({32767, -32768})});
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value()) << recorder.error().reason;
  control->wait_until_idle();

  EXPECT_DOUBLE_EQ(recorder->recorded_seconds(), 1605 / 16000.0);
  const auto samples = recorder->latest_samples(1.0);
  ASSERT_EQ(samples.size(), 1605u);
  EXPECT_EQ(samples[0], 1);
  EXPECT_EQ(samples[1], -2);
  EXPECT_EQ(samples[2], 3);
  EXPECT_TRUE(std::all_of(samples.begin() + 3, samples.end() - 2, [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(samples[1603], 32767);
  EXPECT_EQ(samples[1604], -32768);
  EXPECT_EQ(recorder->latest_samples(2 / 16000.0), (std::vector<std::int16_t>{32767, -32768}));
  EXPECT_TRUE(recorder->latest_samples(0.0).empty());
  EXPECT_FALSE(recorder->failure().has_value());
  EXPECT_EQ(control->last_limit, std::chrono::milliseconds(1000));

  control->finish();
  recorder->stop();
  EXPECT_TRUE(control->stopped);
  EXPECT_EQ(recorder->recorded_seconds(), 0.0);
}

TEST(Recorder, SilentPacketsAdvanceTheLengthLikeAudibleOnes) {
  auto control = control_with({FakeDeviceControl::silence(8000), FakeDeviceControl::silence(8000)});
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();
  EXPECT_DOUBLE_EQ(recorder->recorded_seconds(), 1.0);
  control->finish();
}

TEST(Recorder, LatestSamplesAreTheNewestTwelveSecondsAtMost) {
  for (std::size_t total : {std::size_t{100'000}, std::size_t{300'000}}) {
    const auto all = ramp(total, -15000);
    std::deque<testing::FakePacket> packets;
    for (std::size_t at = 0; at < total; at += 160) {
      packets.push_back(FakeDeviceControl::audible({all.begin() + static_cast<std::ptrdiff_t>(at),
                                                    all.begin() + static_cast<std::ptrdiff_t>(std::min(at + 160, total))}));
    }
    auto control = control_with(std::move(packets));
    auto recorder = Recorder::start(fake_device(control));
    ASSERT_TRUE(recorder.has_value());
    control->wait_until_idle();

    const auto latest = recorder->latest_samples(12.0);
    const std::size_t expected = std::min<std::size_t>(total, 192'000);
    ASSERT_EQ(latest.size(), expected) << total;
    EXPECT_TRUE(std::equal(latest.begin(), latest.end(), all.end() - static_cast<std::ptrdiff_t>(expected))) << total;
    control->finish();
  }
}

TEST(Recorder, DeviceThatFallsSilentFailsAndTheFailureStays) {
  auto control = control_with({FakeDeviceControl::audible({5, 6})});
  control->when_idle = WhenIdle::never_wake;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  while (!recorder->failure()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(recorder->failure(), "the microphone stopped sending sound");
  EXPECT_EQ(recorder->failure(), "the microphone stopped sending sound");
  EXPECT_EQ(recorder->latest_samples(12.0), (std::vector<std::int16_t>{5, 6}));
  recorder->stop();
  EXPECT_FALSE(control->stopped);  // a failed stream is not stopped, only released
}

// Waits (at most 5 s) until the recording has exactly `samples` in all.
bool reaches(const Recorder& recorder, std::uint64_t samples) {
  for (int i = 0; i < 5000; ++i) {
    if (recorder.recorded_seconds() * 16000.0 == static_cast<double>(samples)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::int64_t nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

// Waits (at most 5 s) until the device has been opened `count` times.
bool reaches_opens(const FakeDeviceControl& control, int count) {
  for (int i = 0; i < 5000; ++i) {
    if (control.opens.load() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(Recorder, QuietLoopbackIsSilenceFromItsClockNeverAFailure) {
  // A loopback endpoint while nothing plays: no packet at all, for 20 s of its clock.
  auto control = std::make_shared<FakeDeviceControl>();
  control->when_idle = WhenIdle::quiet_at_once;
  control->has_running_time = true;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value()) << recorder.error().reason;
  for (int second = 1; second <= 20; ++second) {
    // The recording may trail the clock by the allowance, no more.
    control->clock = nanoseconds(second + 0.2);
    ASSERT_TRUE(reaches(*recorder, static_cast<std::size_t>(second) * 16000)) << second << " s";
    EXPECT_DOUBLE_EQ(recorder->recorded_seconds(), second);
  }
  EXPECT_EQ(control->last_limit, kSilenceCheck);
  EXPECT_FALSE(recorder->failure().has_value()) << *recorder->failure();
  const auto samples = recorder->latest_samples(30.0);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
  recorder->stop();
  EXPECT_TRUE(control->stopped);
}

TEST(Recorder, LoopbackThatPlaysIsNotPaddedAndSilenceFollowsItsSound) {
  // Packets that keep up with the clock (within the engine's latency) add nothing.
  auto control = control_with({FakeDeviceControl::audible(ramp(1600, 1)), FakeDeviceControl::audible(ramp(1600, 1))});
  control->has_running_time = true;
  control->clock = nanoseconds(0.25);  // 0.2 s of sound at 0.25 s: trails by 0.05 s
  control->when_idle = WhenIdle::quiet_at_once;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();
  ASSERT_TRUE(reaches(*recorder, 3200));
  control->wait_for_a_round();
  EXPECT_EQ(recorder->latest_samples(1.0).size(), 3200u);
  // A stream that stutters (0.4 s without a packet) is not padded either.
  control->clock = nanoseconds(0.65);
  control->wait_for_a_round();
  EXPECT_EQ(recorder->latest_samples(1.0).size(), 3200u);

  // Then nothing plays for 1.2 s after the sound was read: silence after the sound, which
  // stays as it was, counted from the sound less the allowance (1.0 s).
  control->clock = nanoseconds(1.45);
  ASSERT_TRUE(reaches(*recorder, 19200));
  const auto samples = recorder->latest_samples(2.0);
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 1600, ramp(1600, 1).begin()));
  EXPECT_TRUE(std::all_of(samples.begin() + 3200, samples.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_FALSE(recorder->failure().has_value());
}

TEST(Recorder, SuspendedMachineCountsItsSleepAsSilenceWithoutWritingIt) {
  // A laptop that slept eight hours during a run: the loopback clock jumps at once.
  auto control = control_with({FakeDeviceControl::audible(ramp(16000, 1))});
  control->has_running_time = true;
  control->clock = nanoseconds(1.0);
  control->when_idle = WhenIdle::quiet_at_once;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  ASSERT_TRUE(reaches(*recorder, 16000));
  // The round that read the sound has taken its time from the clock before the clock jumps.
  control->wait_until_idle();

  constexpr std::uint64_t kEightHours = 8ull * 3600 * 16000;
  control->clock = nanoseconds(8.0 * 3600 + 0.2);
  ASSERT_TRUE(reaches(*recorder, kEightHours));
  const auto held = recorder->latest_samples(1e9);
  EXPECT_EQ(held.size(), static_cast<std::size_t>(kHeldSeconds * 16000));
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_FALSE(recorder->failure().has_value());
}

// What a capture thread that is held up makes of an output's sound, round by round by the
// device's clock. Sound the device could not keep (the capture held up 13 s while it plays,
// of which the endpoint keeps the last second) is lost: a break in the recording before
// what it kept, and the quiet that follows is silence from the last sound on, without the
// lost seconds (which would make a long silence inside the song). Sound that still waits
// in the device when a late round finds none yet is read in the next round, with no
// silence before it. Quiet that an on-time round confirms is silence, also when the
// capture was held up during it.
TEST(Recorder, LoopbackTimeHeldUpIsSilenceOnlyWhenQuietAndLostWhenTheDeviceDroppedIt) {
  struct Round {
    double clock;
    std::uint32_t frames;  // of sound arriving for the round; 0: none
  };
  // Rounds of 0.1 s from `from` to `to`, each with its sound (or none).
  const auto rounds = [](double from, double to, bool plays) {
    std::vector<Round> out;
    for (double t = from + 0.1; t < to + 0.05; t += 0.1) out.push_back({t, plays ? 1600u : 0u});
    return out;
  };
  const auto join = [](std::initializer_list<std::vector<Round>> parts) {
    std::vector<Round> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<Round> script;
    std::uint64_t total;
    std::optional<std::uint64_t> last_break;
  };
  const Case cases[] = {
      {"held up 13 s while it plays; the endpoint kept 1 s",
       join({rounds(0, 1, true), {{14.0, 16000}}, rounds(14, 15, true), rounds(15, 15.8, false)}), 48000 + 9600,
       16000},
      {"held up 0.7 s while it plays; what waits shows a round late",
       join({rounds(0, 1, true), {{1.7, 0}, {1.75, 11200}}}), 16000 + 11200, std::nullopt},
      {"quiet after sound", join({rounds(0, 1, true), rounds(1, 3, false)}), 16000 + 28800, std::nullopt},
      {"held up 3 s while nothing plays", join({rounds(0, 1, true), {{4.0, 0}, {4.1, 0}}}), 16000 + 46400,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto control = std::make_shared<FakeDeviceControl>();
    control->has_running_time = true;
    control->when_idle = WhenIdle::stepped;
    auto recorder = Recorder::start(fake_device(control));
    ASSERT_TRUE(recorder.has_value());
    for (const Round& round : c.script) {
      std::vector<testing::FakePacket> packets;
      if (round.frames > 0) packets.push_back(FakeDeviceControl::audible(ramp(round.frames, 1)));
      control->step(nanoseconds(round.clock), std::move(packets));
    }
    const RecordingRead read = recorder->read_from(0);
    EXPECT_EQ(read.total, c.total);
    EXPECT_EQ(read.last_break, c.last_break);
    control->finish();
  }
}

// Each opening of a loopback stream starts its clock again at 0, as WASAPI's does: after a
// reopen (a sleep, another default) its quiet time is still silence, counted from the
// reopen, so that the recording keeps pace with the time since then.
TEST(Recorder, QuietLoopbackStaysSilenceAfterEachReopen) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->when_idle = WhenIdle::quiet_at_once;
  control->has_running_time = true;
  control->clock_restarts_at_open = true;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value()) << recorder.error().reason;
  std::uint64_t expected = 0;
  double clock = 0;
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE(opening);
    for (int second = 1; second <= 3; ++second) {
      clock += 1.0;
      control->clock = nanoseconds(clock + 0.2);
      expected += 16000;
      ASSERT_TRUE(reaches(*recorder, expected)) << second << " s after the open; " << recorder->recorded_samples();
    }
    // Opened again with the clock where it is: the new stream's time starts at 0.
    clock += 0.2;
    recorder->reopen();
    ASSERT_TRUE(reaches_opens(*control, opening + 1));
  }
  EXPECT_FALSE(recorder->failure().has_value());
  control->finish();
}

// A capture thread that wakes late finds several packets behind one signal of the event:
// each of them is read, in order, or the recording falls behind the sound.
TEST(Recorder, LateWakeUpReadsEveryWaitingPacket) {
  const auto all = ramp(4 * 3 * 160, 3);
  auto control = std::make_shared<FakeDeviceControl>();
  for (std::size_t wake = 0; wake < 4; ++wake) {
    std::vector<testing::FakePacket> behind_one_signal;
    for (std::size_t packet = 0; packet < 3; ++packet) {
      const auto at = all.begin() + static_cast<std::ptrdiff_t>((wake * 3 + packet) * 160);
      behind_one_signal.push_back(FakeDeviceControl::audible({at, at + 160}));
    }
    control->wake_ups.push_back(std::move(behind_one_signal));
  }
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();

  EXPECT_EQ(control->reads, 12u);
  EXPECT_EQ(recorder->latest_samples(1.0), all);
  control->finish();
}

struct QuietDeviceCase {
  const char* what;
  bool has_running_time;
  std::optional<std::string> read_failure;
  std::string expected;
};

// A device that stops signalling is still asked for its packets; a removed output device
// shows its error only there, and the run ends with it instead of recording zeros.
TEST(Recorder, UnsignalledWaitStillReadsTheDevice) {
  const QuietDeviceCase cases[] = {
      {"removed output device", true, "output device stopped working: Windows returned an error: (0x88890004)",
       "output device stopped working: Windows returned an error: (0x88890004)"},
      {"microphone that falls silent", false, std::nullopt, "the microphone stopped sending sound"},
      {"removed microphone", false, "microphone stopped working: Windows returned an error: (0x88890004)",
       "microphone stopped working: Windows returned an error: (0x88890004)"},
  };
  for (const auto& c : cases) {
    auto control = control_with({FakeDeviceControl::audible({4, 2})});
    control->has_running_time = c.has_running_time;
    control->when_idle = WhenIdle::quiet_at_once;
    control->read_failure_after_packets = c.read_failure;
    control->failure_wakes = false;
    auto recorder = Recorder::start(fake_device(control));
    ASSERT_TRUE(recorder.has_value()) << c.what;
    while (!recorder->failure()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(recorder->failure(), c.expected) << c.what;
    EXPECT_EQ(recorder->latest_samples(1.0), (std::vector<std::int16_t>{4, 2})) << c.what;
  }
}

TEST(Recorder, StopWhileTheDeviceNeverWakesReturns) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->when_idle = WhenIdle::never_wake;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();
  recorder->stop();  // returns once the 1000 ms wait has run out
  EXPECT_FALSE(control->stopped);
}

struct ReadFailureCase {
  bool throws;
  std::string expected;
};

TEST(Recorder, FailureWhileRunningReachesTheFailureSlot) {
  const ReadFailureCase cases[] = {
      {false, "microphone stopped working: Windows returned an error: (0x88890004)"},
      {true, "the recording thread stopped unexpectedly"},
  };
  for (const auto& c : cases) {
    auto control = control_with({FakeDeviceControl::audible({7})});
    if (c.throws) {
      control->throw_on_read_after_packets = true;
    } else {
      control->read_failure_after_packets = c.expected;
    }
    auto recorder = Recorder::start(fake_device(control));
    ASSERT_TRUE(recorder.has_value());
    while (!recorder->failure()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder->failure(), c.expected);
    EXPECT_EQ(recorder->latest_samples(1.0), (std::vector<std::int16_t>{7}));
  }
}

TEST(Recorder, MovedRecorderKeepsTheCapture) {
  auto control = control_with({FakeDeviceControl::audible({9, 9, 9, 9})});
  auto started = Recorder::start(fake_device(control));
  ASSERT_TRUE(started.has_value());
  Recorder recorder = std::move(*started);
  control->wait_until_idle();
  EXPECT_DOUBLE_EQ(recorder.recorded_seconds(), 4 / 16000.0);
  control->finish();
}

}  // namespace
}  // namespace sonarel::audio

namespace sonarel::audio {
namespace {

using namespace std::chrono_literals;

// Waits up to a few seconds for `condition`; the capture thread gets there on its own.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

// The device is released and a new one opened between reads: when a notification says
// the default moved (its name then told once), when the system is asked after 5 s of
// silence, or when the recorder asks after a sleep (nothing told). The recording marks
// the break where the new device starts.
TEST(RecorderReopening, FollowsTheDefaultAndReopensOnRequestMarkingTheBreak) {
  struct Case {
    const char* name;
    int silent_packets;  // of 1000 frames each
    bool notified;
    bool asked;
    bool requested;
    std::optional<std::string> news;
  };
  const Case cases[] = {
      {"notified", 0, true, false, false, "Headset"},
      {"seen after 5 s of silence", 81, false, true, false, "Headset"},
      {"after a sleep", 0, false, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto control = std::make_shared<FakeDeviceControl>();
    control->packets.push_back(FakeDeviceControl::audible(ramp(100, 1)));
    for (int i = 0; i < c.silent_packets; ++i) control->packets.push_back(FakeDeviceControl::silence(1000));
    control->later_names.push_back("Headset");
    control->move_seen_when_asked = c.asked;
    auto recorder = Recorder::start(fake_device(control));
    ASSERT_TRUE(recorder.has_value());
    control->wait_until_idle();
    if (c.notified) control->notified_move = true;
    if (c.requested) recorder->reopen();
    if (c.notified || c.requested) control->finish();
    ASSERT_TRUE(eventually([&] { return control->opens.load() == 2; }));
    ASSERT_TRUE(eventually([&] { return recorder->read_from(0).last_break.has_value(); }));
    const RecordingRead read = recorder->read_from(0);
    // Asked at the round after 5 s of silence; the script goes on over the new device.
    EXPECT_EQ(*read.last_break, c.asked ? 100u + 80'000u : read.total);
    EXPECT_EQ(read.total, static_cast<std::uint64_t>(c.silent_packets) * 1000 + 100);
    EXPECT_EQ(recorder->take_news().now_listening_to, c.news);
    EXPECT_EQ(recorder->take_news().now_listening_to, std::nullopt);
    EXPECT_EQ(control->asked_system.load() > 0, c.asked);
    control->finish();
  }
}

// A chosen device that is not there: the default opened in its place is told before the
// start returns, once while the choice stays missing, and again once it went missing anew.
TEST(RecorderReopening, AMissingChoiceIsToldOnceWhileItStaysMissing) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->has_running_time = true;  // quiet is silence: the capture goes round without packets
  control->missing_choice = "USB Microphone";
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  const CaptureNote first = recorder->take_news();
  EXPECT_EQ(first.missing_choice, "USB Microphone");
  EXPECT_EQ(first.now_listening_to, std::nullopt);

  const auto reopen_with = [&](std::optional<std::string> missing, int opens) {
    {
      std::lock_guard lock(control->mutex);
      control->missing_choice = std::move(missing);
    }
    recorder->reopen();
    ASSERT_TRUE(eventually([&] { return control->opens.load() == opens; }));
    control->wait_for_a_round();
  };
  reopen_with("USB Microphone", 2);
  EXPECT_EQ(recorder->take_news().missing_choice, std::nullopt);
  reopen_with(std::nullopt, 3);
  EXPECT_EQ(recorder->take_news().missing_choice, std::nullopt);
  reopen_with("USB Microphone", 4);
  EXPECT_EQ(recorder->take_news().missing_choice, "USB Microphone");
  control->finish();
}

// A driver whose wait never returns: the recorder lets go of it at once, and the thread
// ends on its own once the driver comes back.
TEST(RecorderReopening, AStuckCaptureIsLeftBehindWithoutWaiting) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->when_idle = testing::WhenIdle::hang;
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();
  recorder->abandon();
  EXPECT_FALSE(control->released);
  control->finish();
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(control->mutex);
    return control->released;
  }));
  EXPECT_TRUE(eventually([] { return !capture_left_behind(); }));
}

// A driver call that never returns, met by a stop (Esc, Ctrl+C), by the stuck check or by
// a start that gives up waiting for the open: the stop ends all the same, and the endpoint
// that driver serves is refused (no thread started into it, nor its ring taken), with a
// reason that says restarting sonarel helps, however often a run tries; any other endpoint,
// of either source, opens as usual. Once the driver returns, its thread ends and its
// endpoint opens again.
TEST(RecorderReopening, AHungDriverRefusesOnlyItsOwnEndpoint) {
  struct Case {
    const char* how;
    bool hangs_in_open;
    void (*let_go)(Recorder&);
  };
  const Case cases[] = {
      {"stopped", false, [](Recorder& recorder) { recorder.stop(); }},
      {"abandoned", false, [](Recorder& recorder) { recorder.abandon(); }},
      {"its open never returned", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto control = std::make_shared<FakeDeviceControl>();
    control->endpoint = "{0.0.1.00000000}.{hung}";
    control->when_idle = testing::WhenIdle::hang;
    control->hang_in_open = c.hangs_in_open;
    // However the case ends, the driver comes back before the test's end.
    const std::unique_ptr<FakeDeviceControl, void (*)(FakeDeviceControl*)> comes_back(
        control.get(), [](FakeDeviceControl* device) { device->finish(); });
    if (c.hangs_in_open) {
      auto given_up = Recorder::start(fake_device(control), 200ms);
      ASSERT_FALSE(given_up.has_value());
      EXPECT_EQ(given_up.error(), (CaptureFailure{"the sound device did not answer", CaptureFailure::Kind::unanswered}));
    } else {
      auto recorder = Recorder::start(fake_device(control));
      ASSERT_TRUE(recorder.has_value());
      control->wait_until_idle();
      // The let-go runs beside the test, so that a stop that waits for ever shows as a failure.
      auto let_go = std::async(std::launch::async, [&] { c.let_go(*recorder); });
      const bool returned = let_go.wait_for(60s) == std::future_status::ready;
      EXPECT_TRUE(returned) << "the stop waited for the hung driver";
    }
    EXPECT_FALSE(control->released);
    EXPECT_TRUE(capture_left_behind());

    auto same = std::make_shared<FakeDeviceControl>();
    same->endpoint = control->endpoint;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto refused = Recorder::start(fake_device(same));
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error(), (CaptureFailure{kEndpointStuckReason, CaptureFailure::Kind::unanswered}));
    }
    EXPECT_EQ(same->opens.load(), 0) << "nothing was opened in the hung endpoint";
    EXPECT_NE(std::string(kEndpointStuckReason).find("restarting sonarel helps"), std::string::npos);

    // Another microphone, and an output recorded by loopback: both open.
    for (const char* endpoint : {"{0.0.1.00000000}.{headset}", "{0.0.0.00000000}.{speakers}"}) {
      auto other = std::make_shared<FakeDeviceControl>();
      other->endpoint = endpoint;
      auto started = Recorder::start(fake_device(other));
      ASSERT_TRUE(started.has_value()) << endpoint << ": " << started.error().reason;
      EXPECT_EQ(other->opens.load(), 1) << endpoint;
      other->finish();
    }

    control->finish();
    EXPECT_TRUE(eventually([] { return !capture_left_behind(); }));
    auto again = Recorder::start(fake_device(same));
    ASSERT_TRUE(again.has_value()) << again.error().reason;
    EXPECT_EQ(same->opens.load(), 1);
    same->finish();
  }
}

// Threads stuck in drivers are not gathered without end: once kMostLeftBehind of them are
// left behind, no capture starts until one has ended.
TEST(RecorderReopening, NoMoreThanAFewStuckCapturesAreLeftBehind) {
  // However the test ends, the drivers come back.
  struct Drivers {
    std::vector<std::shared_ptr<FakeDeviceControl>> hung;
    void come_back() const {
      for (const auto& control : hung) control->finish();
    }
    ~Drivers() { come_back(); }
  } drivers;
  auto& hung = drivers.hung;
  for (std::size_t i = 0; i < kMostLeftBehind; ++i) {
    auto control = std::make_shared<FakeDeviceControl>();
    control->endpoint = "{hung-" + std::to_string(i) + "}";
    control->hang_in_open = true;
    hung.push_back(control);
    ASSERT_FALSE(Recorder::start(fake_device(control), 100ms).has_value());
  }
  auto other = std::make_shared<FakeDeviceControl>();
  auto refused = Recorder::start(fake_device(other));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, CaptureFailure::Kind::unanswered);
  EXPECT_EQ(other->opens.load(), 0);
  drivers.come_back();
  EXPECT_TRUE(eventually([] { return !capture_left_behind(); }));
  auto started = Recorder::start(fake_device(other));
  ASSERT_TRUE(started.has_value()) << started.error().reason;
  other->finish();
}

// One locked read gives the count and the samples together; a reader that fell behind
// gets what is still held and learns where it starts.
TEST(RecorderReopening, ReadFromGivesTheCountAndTheHeldSamplesTogether) {
  auto control = std::make_shared<FakeDeviceControl>();
  control->packets.push_back(FakeDeviceControl::audible(ramp(1000, 5)));
  auto recorder = Recorder::start(fake_device(control));
  ASSERT_TRUE(recorder.has_value());
  control->wait_until_idle();
  const RecordingRead read = recorder->read_from(400);
  EXPECT_EQ(read.total, 1000u);
  EXPECT_EQ(read.first, 400u);
  ASSERT_EQ(read.samples.size(), 600u);
  EXPECT_EQ(read.samples.front(), ramp(1000, 5)[400]);
  EXPECT_FALSE(read.last_break.has_value());
  control->finish();
}

}  // namespace
}  // namespace sonarel::audio
