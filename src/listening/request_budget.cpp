/*
 * Decides when a wanted request may be sent. The caller states a want, polls take() until it
 * returns true, sends the request and reports the result through answer(), which clears the want
 * or moves it later. Each call must use the same clock.
 */
#include "listening/request_budget.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonarel::listening {

RequestBudget::RequestBudget(std::function<double()> jitter) : jitter_(std::move(jitter)) {}

void RequestBudget::want_from(double at) {
  // The minimum gap, the hourly count and a wait set by the service stay in force.
  due_at_ = at;
  retries_ = 0;
}

void RequestBudget::drop() {
  due_at_.reset();
  retries_ = 0;
}

bool RequestBudget::take(double now) {
  if (!due_at_ || now < *due_at_) return false;
  if (last_request_at_ && now - *last_request_at_ < kMinRequestGap) return false;
  if (now < wait_until_) return false;
  while (!request_times_.empty() && request_times_.front() <= now - 3600.0) request_times_.pop_front();
  if (request_times_.size() >= kRequestsPerHour) return false;
  last_request_at_ = now;
  request_times_.push_back(now);
  ++requests_;
  return true;
}

std::size_t RequestBudget::left_this_hour(double now) const {
  // Counts without pruning, since the method is const; the bound matches the one in take().
  const auto in_hour = static_cast<std::size_t>(
      std::count_if(request_times_.begin(), request_times_.end(), [now](double at) { return at > now - 3600.0; }));
  return kRequestsPerHour - std::min(in_hour, kRequestsPerHour);
}

void RequestBudget::schedule_retry(double now) {
  if (retries_ < kRetryDelays.size()) {
    due_at_ = now + kRetryDelays[retries_++];
  } else {
    // After four retries the fifth failure in a row gives up until want_from() is called again.
    due_at_.reset();
  }
}

std::optional<double> RequestBudget::answer(AnswerKind kind, std::optional<double> retry_after, double now) {
  if (kind != AnswerKind::asked_to_wait) waits_in_a_row_ = 0;
  switch (kind) {
    case AnswerKind::found:
      drop();
      return std::nullopt;
    case AnswerKind::no_match:
    case AnswerKind::failed:
      schedule_retry(now);
      return std::nullopt;
    case AnswerKind::asked_to_wait:
      break;
  }
  ++waits_in_a_row_;
  double wait = 0;
  if (retry_after && *retry_after >= 0) {
    wait = std::min(*retry_after, 86400.0);  // honoured, up to a day
  } else {
    // Doubles per refusal in a row: 60, 120, 240, 480, then 900 s. Jitter keeps between half and
    // all of it, so the first wait is 30 to 60 s.
    const double base = std::min(kFirstBackoff * std::pow(2.0, waits_in_a_row_ - 1), kLongestWait);
    wait = base * (0.5 + 0.5 * jitter_());
  }
  wait_until_ = now + wait;
  // The request that was refused is still wanted once the wait is over.
  if (!due_at_ || *due_at_ < wait_until_) due_at_ = wait_until_;
  if (waits_in_a_row_ == 1) return wait;
  return std::nullopt;
}

}  // namespace sonarel::listening
