/*
 * Keeps one point in time, paid_until_, as the account of all turns: Take moves it ahead by an
 * interval, GiveBack moves it back by one, and Interval sets that step by how long turns have had
 * to wait.
 */
#include "platform/http/login_turns.h"

#include <algorithm>

namespace platform::http {

LoginTurns::LoginTurns(uint32_t limit, Clock::duration window, Clock::duration max_wait)
    : limit_(limit), window_(window), max_wait_(max_wait) {}

LoginTurns::Clock::duration LoginTurns::Interval(Clock::time_point now) const {
  Clock::duration base = window_ / limit_;
  if (!behind_since_) return base;
  auto windows = (now - *behind_since_) / window_;
  uint32_t growth = 1;
  while (growth < kMaxGrowth && windows-- > 0) growth *= 2;
  return base * growth;
}

LoginTurns::Turn LoginTurns::Take(Clock::time_point now) {
  if (limit_ == 0) return {true, {}, 0};
  std::lock_guard lock(mu_);
  if (paid_until_ <= now) behind_since_.reset();  // caught up: the interval starts again
  const Clock::duration interval = Interval(now);
  // With 100 a minute the interval is 600 ms. After 100 turns at t0, paid_until_ is t0 + 60 s, so
  // the next turn falls at 60 + 0.6 - 60 = 0.6 s.
  Clock::time_point turn = std::max(now, paid_until_ + interval - window_);
  Clock::duration wait = turn - now;
  if (wait > max_wait_) {
    auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return {false, {}, std::max<int64_t>(1, seconds)};
  }
  if (wait > Clock::duration::zero() && !behind_since_) behind_since_ = now;
  paid_until_ = std::max(paid_until_, now) + interval;
  return {true, wait, 0};
}

void LoginTurns::GiveBack(Clock::time_point now) {
  if (limit_ == 0) return;
  std::lock_guard lock(mu_);
  paid_until_ -= Interval(now);
}

}  // namespace platform::http
