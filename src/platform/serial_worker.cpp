#include "platform/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace sonarel::platform {

struct SerialWorker::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool busy = false;     // a job is running
  bool closing = false;  // the worker is gone: end once the jobs are done
};

namespace {

void work(const std::shared_ptr<SerialWorker::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return !shared->jobs.empty() || shared->closing; });
    if (shared->jobs.empty()) return;
    std::function<void()> job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->busy = true;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    shared->busy = false;
    shared->changed.notify_all();
  }
}

}  // namespace

SerialWorker::SerialWorker() : shared_(std::make_shared<Shared>()) {
  // Let go at once, long before it can end: a thread of this toolchain's library must not
  // be detached while it is ending.
  std::thread(work, shared_).detach();
}

SerialWorker::~SerialWorker() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
}

void SerialWorker::run(std::function<void()> job) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
  }
  shared_->changed.notify_all();
}

bool SerialWorker::wait_until_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] { return shared_->jobs.empty() && !shared_->busy; });
}

}  // namespace sonarel::platform
