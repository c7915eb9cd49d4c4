/*
 * Joins a per-client table of failures, used under this class's mutex, with the turns shared by
 * all clients, which do their own locking.
 */
#include "platform/http/login_limiter.h"

#include "platform/http/client_key.h"

namespace platform::http {

LoginLimiter::LoginLimiter(uint32_t max_failures, uint32_t max_failures_total)
    : max_failures_(max_failures),
      failures_(kWindow, kMaxAddresses, max_failures),
      turns_(max_failures_total, kWindow, kMaxWait) {}

int64_t LoginLimiter::RetryAfter(std::string_view address, Clock::time_point now) {
  if (max_failures_ == 0) return 0;
  const ClientKey key = ClientKey::Of(address);
  std::lock_guard lock(mu_);
  FailureTable::Count n = failures_.Find(key, now);
  // With a limit of 3 and refusals at 0, 10 and 20 s, the third reaches the limit, so a query at
  // 20 s returns 60 - 20 = 40.
  if (n.failures < max_failures_) return 0;
  // Whole seconds, rounded up, so that a client that waits that long is let in.
  return std::chrono::ceil<std::chrono::seconds>(n.closes - now).count();
}

void LoginLimiter::Refused(std::string_view address, Clock::time_point now) {
  if (max_failures_ == 0) return;
  const ClientKey key = ClientKey::Of(address);
  std::lock_guard lock(mu_);
  failures_.Add(key, now);
}

}  // namespace platform::http
