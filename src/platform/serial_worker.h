#pragma once

// Work done one job at a time, in the order given, on a thread of its own, so that the
// thread that gives it (the window's) never waits for it. The thread ends once the worker
// is destroyed and every job given has run; nobody waits for that.

#include <chrono>
#include <functional>
#include <memory>

namespace sonarel::platform {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void run(std::function<void()> job);

  // Waits until every job given so far has run, at most `limit`; true when they have.
  bool wait_until_idle(std::chrono::milliseconds limit) const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace sonarel::platform
