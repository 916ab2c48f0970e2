#include "platform/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace sonarel::platform {
namespace {

TEST(SerialWorker, RunsEveryJobInOrderOneAtATimeAndSaysWhenIdle) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::atomic<bool> release{false};
  SerialWorker worker;
  worker.run([&] {
    while (!release.load()) std::this_thread::yield();
  });
  for (int i = 0; i < 50; ++i) {
    worker.run([&, i] {
      const int now = ++running;
      int seen = most_at_once.load();
      while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
      }
      {
        const std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --running;
    });
  }
  EXPECT_FALSE(worker.wait_until_idle(std::chrono::milliseconds(20))) << "the first job still holds it";
  release = true;
  ASSERT_TRUE(worker.wait_until_idle(std::chrono::seconds(10)));
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(most_at_once.load(), 1);
}

TEST(SerialWorker, JobsGivenBeforeItGoesStillRun) {
  std::atomic<int> done{0};
  {
    SerialWorker worker;
    for (int i = 0; i < 10; ++i) worker.run([&] { ++done; });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(done.load(), 10);
}

}  // namespace
}  // namespace sonarel::platform
