// Refused logins per client address. After `max_failures` refusals from one address
// within a minute of its first refusal, that address is held off (no password is
// checked for it) until the minute has passed. At most 10,000 addresses are
// remembered; past that the oldest are forgotten. Safe for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/core/keyed_window.h"

namespace platform::http {

class LoginLimiter {
 public:
  using Clock = KeyedWindow::Clock;
  static constexpr Clock::duration kWindow = std::chrono::minutes(1);
  static constexpr size_t kMaxAddresses = 10000;

  // max_failures 0: no limit.
  explicit LoginLimiter(uint32_t max_failures);

  // Seconds (at least 1) until the address may try again; 0 when it may try now.
  int64_t RetryAfter(std::string_view address, Clock::time_point now = Clock::now());
  // Counts a refused login of the address.
  void Refused(std::string_view address, Clock::time_point now = Clock::now());

 private:
  const uint32_t max_failures_;
  std::mutex mu_;
  KeyedWindow failures_;  // guarded by mu_
};

}  // namespace platform::http
