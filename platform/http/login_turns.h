// Turns for password checks over all client addresses together, so that guessing
// from many addresses stays slow.
//
// Up to `limit` failed checks a window go at once. Past that, checks take turns
// one interval apart (window / limit): a check waits for its turn, at most
// `max_wait`; one whose turn is further away is refused at once with the seconds
// to wait, and takes no turn. The interval grows while checks keep coming faster
// than it: doubled for each whole window since the first check had to wait, up to
// 16 times, and back to the start once the turns have caught up with the clock.
// An accepted login gives its turn back, so the owner's own requests cost nothing.
//
// Waiting checks hold their threads, but never more than max_wait / interval + 1
// of them, whatever the number of clients. Safe for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform::http {

class LoginTurns {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kMaxGrowth = 16;

  // limit 0: no limit, every check goes at once.
  LoginTurns(uint32_t limit, Clock::duration window, Clock::duration max_wait);

  struct Turn {
    bool granted = false;
    Clock::duration wait{};   // granted: how long to wait before the check
    int64_t retry_after = 0;  // refused: whole seconds, at least 1
  };
  Turn Take(Clock::time_point now = Clock::now());
  // The check that took a turn was an accepted login: the turn does not count.
  void GiveBack(Clock::time_point now = Clock::now());

 private:
  Clock::duration Interval(Clock::time_point now) const;  // with mu_ held

  const uint32_t limit_;
  const Clock::duration window_;
  const Clock::duration max_wait_;
  std::mutex mu_;
  // When the turns taken so far are paid off, at one interval each; up to a window
  // ahead of the clock the checks go at once.
  Clock::time_point paid_until_;                   // guarded by mu_
  std::optional<Clock::time_point> behind_since_;  // guarded by mu_
};

}  // namespace platform::http
