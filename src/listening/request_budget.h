#pragma once

// When keeping listening may ask the service: a request is wanted from some moment on, and
// the budget lets it go only 15 s after the last one at least, at most 30 an hour, and
// never while the service has asked to wait. Unanswered requests are retried after 15, 30,
// 60 and 120 s. Times are seconds on any steady clock the caller keeps (the policy's).

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "listening/attempts.h"

namespace sonarel::listening {

class RequestBudget {
 public:
  static constexpr std::array<double, 4> kRetryDelays{15.0, 30.0, 60.0, 120.0};
  static constexpr double kMinRequestGap = 15.0;
  static constexpr std::size_t kRequestsPerHour = 30;
  // Backing off from a service that asked to wait without saying how long.
  static constexpr double kFirstBackoff = 60.0;
  static constexpr double kLongestWait = 900.0;

  // `jitter` gives a number in [0, 1) to spread the back-off.
  explicit RequestBudget(std::function<double()> jitter);

  // A request is wanted from `at` on, with its retries counted afresh.
  void want_from(double at);
  // Nothing is wanted any more (the music stopped, or what was playing is unknown).
  void drop();
  [[nodiscard]] bool wanted() const { return due_at_.has_value(); }
  // Whether the request wanted may go at `now` as far as its own time is concerned.
  [[nodiscard]] bool due(double now) const { return due_at_ && now >= *due_at_; }

  // When a request is wanted and allowed at `now`: true, and it counts as sent.
  bool take(double now);

  // The answer to the request taken last. For asked_to_wait, `retry_after` is what the
  // service said, in seconds. Returns the seconds to wait when the user should be told
  // (the first time the service asks in a row), none otherwise.
  std::optional<double> answer(AnswerKind kind, std::optional<double> retry_after, double now);

  [[nodiscard]] std::optional<double> last_request_at() const { return last_request_at_; }
  [[nodiscard]] int requests() const { return requests_; }
  // Requests the hour's limit still allows at `now`.
  [[nodiscard]] std::size_t left_this_hour(double now) const;

 private:
  void schedule_retry(double now);

  std::function<double()> jitter_;
  std::optional<double> due_at_;
  std::size_t retries_ = 0;
  std::optional<double> last_request_at_;
  std::deque<double> request_times_;  // within the last hour
  double wait_until_ = 0;
  int waits_in_a_row_ = 0;
  int requests_ = 0;
};

}  // namespace sonarel::listening
