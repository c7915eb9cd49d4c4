// The bounds of password guessing at a login, per client and over all clients.
//
// Per client: after `max_failures` refusals from one client (an IPv6 address by its
// /64: ClientKey) within a minute of its first refusal, that client is held off
// (no password is checked for it) until the minute has passed. At most 10,000
// clients are remembered; past that the one with the fewest refusals is forgotten,
// never one held off now (FailureTable).
//
// Over all clients: up to `max_failures_total` refusals a minute the checks go at
// once; past that every check waits its turn, for a second or two at most, and one
// whose turn is further away is refused at once (LoginTurns). So password checks
// from any number of addresses stay under that many a minute once the first minute
// is over, and waiting checks hold at most a few worker threads.
//
// Safe for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/http/failure_table.h"
#include "platform/http/login_turns.h"

namespace platform::http {

class LoginLimiter {
 public:
  using Clock = FailureTable::Clock;
  using Turn = LoginTurns::Turn;
  static constexpr Clock::duration kWindow = std::chrono::minutes(1);
  static constexpr Clock::duration kMaxWait = std::chrono::seconds(2);
  static constexpr size_t kMaxAddresses = 10000;

  // 0 for either: no such limit.
  LoginLimiter(uint32_t max_failures, uint32_t max_failures_total);

  // Seconds (at least 1) until the client may try again; 0 when it may try now.
  int64_t RetryAfter(std::string_view address, Clock::time_point now = Clock::now());
  // A password is about to be checked: its turn among all clients.
  Turn TakeTurn(Clock::time_point now = Clock::now()) { return turns_.Take(now); }
  // The check refused the login: counts against the client (and its turn stays taken).
  void Refused(std::string_view address, Clock::time_point now = Clock::now());
  // The check accepted the login: its turn does not count.
  void Accepted(Clock::time_point now = Clock::now()) { turns_.GiveBack(now); }

 private:
  const uint32_t max_failures_;
  std::mutex mu_;
  FailureTable failures_;  // guarded by mu_
  LoginTurns turns_;
};

}  // namespace platform::http
