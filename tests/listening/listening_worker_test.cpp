#include "listening/listening_worker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_world.h"
#include "listening/suspend_resume.h"

namespace sonarel::listening {
namespace {

using recognition::Found;
using recognition::NoMatch;
using recognition::RecognitionOutcome;

constexpr audio::SoundSource kMicrophone = audio::SoundSource::microphone;

struct Received {
  std::vector<std::pair<WPARAM, std::string>> statuses;
  std::vector<std::pair<WPARAM, RecognitionOutcome>> results;
};

// A message-only window on the test thread, as the main window would receive them.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }

  // Pumps until WM_LISTEN_RESULT, taking ownership of every payload.
  Received receive() {
    Received received;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_LISTEN_STATUS) {
        std::unique_ptr<RunStatus> status(reinterpret_cast<RunStatus*>(message.lParam));
        received.statuses.emplace_back(message.wParam, status->text);
      } else if (message.message == WM_LISTEN_RESULT) {
        std::unique_ptr<RecognitionOutcome> outcome(reinterpret_cast<RecognitionOutcome*>(message.lParam));
        received.results.emplace_back(message.wParam, *outcome);
        break;
      } else {
        DispatchMessageW(&message);
      }
    }
    return received;
  }

  HWND window_ = nullptr;
};

TEST_F(WorkerTest, PostsSixStatusesAndOneResultWithTheGeneration) {
  testing::FakeWorld world;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = 0x1'0000'0007ULL;
  std::thread worker(run_listening_worker, window_, generation, stop, kMicrophone, world.environment());
  Received received = receive();
  worker.join();

  ASSERT_EQ(received.statuses.size(), 6u);
  for (const auto& [wparam, text] : received.statuses) {
    EXPECT_EQ(wparam, generation);
    EXPECT_EQ(text, "Still listening\xE2\x80\xA6");
  }
  ASSERT_EQ(received.results.size(), 1u);
  EXPECT_EQ(received.results[0].first, generation);
  EXPECT_EQ(received.results[0].second, RecognitionOutcome{NoMatch{}});
  EXPECT_EQ(stop.use_count(), 1);  // the worker let go of its reference
}

TEST_F(WorkerTest, FoundSongIsTheResult) {
  testing::FakeWorld world;
  const history::Track song{"T", "A", "B", "2001", "https://example.invalid/t", "2024-01-01T00:00:00"};
  world.answer = [&](int) -> RecognitionOutcome { return Found{song}; };
  std::thread worker(run_listening_worker, window_, 3, std::make_shared<std::atomic<bool>>(false), kMicrophone,
                     world.environment());
  Received received = receive();
  worker.join();
  EXPECT_TRUE(received.statuses.empty());
  ASSERT_EQ(received.results.size(), 1u);
  EXPECT_EQ(received.results[0].second, RecognitionOutcome{Found{song}});
}

TEST_F(WorkerTest, FailedPostsLeaveNothingBehind) {
  // The window is gone: every post fails and the worker frees the payloads itself.
  DestroyWindow(window_);
  const HWND gone = window_;
  window_ = nullptr;
  testing::FakeWorld world;
  run_listening_worker(gone, 9, std::make_shared<std::atomic<bool>>(false), kMicrophone, world.environment());
  EXPECT_EQ(world.count("progress"), 0);  // progress went to the posting action, not the fake
  EXPECT_EQ(world.attempts_at.size(), 7u);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_LISTEN_STATUS, WM_LISTEN_RESULT, PM_REMOVE));
}

struct StartCase {
  const char* name;
  std::function<WorkerStarted(const platform::ThreadStart&, HWND, StopFlag)> start;
  const char* failure;
};

// The program's starts with a system that has no thread to give: the failure comes back
// to the caller, nothing is posted and the run's share of the stop flag is let go.
TEST_F(WorkerTest, WithoutAThreadTheStartGivesTheFailureAndPostsNothing) {
  const StartCase cases[] = {
      {"listening",
       [](const platform::ThreadStart& start_thread, HWND window, StopFlag flag) {
         return start_listening_worker(start_thread, window, 4, std::move(flag), audio::SoundSource::system_audio);
       },
       "Could not start listening: Windows could not start a thread."},
      {"file",
       [](const platform::ThreadStart& start_thread, HWND window, StopFlag flag) {
         return start_file_worker(start_thread, window, 5, std::move(flag), "C:\\Music\\Sigur R\u00f3s.flac");
       },
       "Could not start recognising Sigur R\u00f3s.flac: Windows could not start a thread."},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    const platform::ThreadStart no_thread = [&](std::function<void()>) {
      ++asked;
      return false;
    };
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const WorkerStarted started = c.start(no_thread, window_, stop);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), recognition::Failed{c.failure});
    EXPECT_EQ(stop.use_count(), 1);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, window_, 0, 0, PM_REMOVE));
  }
}

// With a thread, the run is the starter's to run: the start reports no failure.
TEST_F(WorkerTest, WithAThreadTheStartHandsTheRunOver) {
  std::function<void()> handed;
  const platform::ThreadStart keep = [&](std::function<void()> body) {
    handed = std::move(body);
    return true;
  };
  EXPECT_TRUE(start_listening_worker(keep, window_, 6, std::make_shared<std::atomic<bool>>(false), kMicrophone));
  EXPECT_TRUE(static_cast<bool>(handed));
  handed = nullptr;
  EXPECT_TRUE(start_file_worker(keep, window_, 7, std::make_shared<std::atomic<bool>>(false), "C:\\song.wav"));
  EXPECT_TRUE(static_cast<bool>(handed));
}

// The console hears the system's sleep through a callback, as the window does through
// WM_POWERBROADCAST: a suspend makes no sound expected, the automatic resume opens the
// capture again once, and the resume the user woke adds nothing.
TEST(SuspendResumeNotification, SuspendAndResumeReachTheRunsAsTheWindowsBroadcastDoes) {
  auto sleep = std::make_shared<SystemSleep>();
  const SuspendResumeNotification heard(sleep);
  std::printf("registered for suspend and resume: %s\n", heard.registered() ? "yes" : "no (not offered here)");
  struct Step {
    ULONG type;
    bool asleep;
    std::uint64_t resumes;
  };
  const Step steps[] = {
      {PBT_APMSUSPEND, true, 0},
      {PBT_APMRESUMEAUTOMATIC, false, 1},
      {PBT_APMRESUMESUSPEND, false, 1},
      {PBT_APMPOWERSTATUSCHANGE, false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    SuspendResumeNotification::note(*sleep, step.type);
    EXPECT_EQ(sleep->asleep.load(), step.asleep);
    EXPECT_EQ(sleep->resumes.load(), step.resumes);
  }
}

}  // namespace
}  // namespace sonarel::listening
