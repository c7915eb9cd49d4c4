#include "platform/http/login_limiter.h"

namespace platform::http {

LoginLimiter::LoginLimiter(uint32_t max_failures)
    : max_failures_(max_failures), failures_(kWindow, kMaxAddresses) {}

int64_t LoginLimiter::RetryAfter(std::string_view address, Clock::time_point now) {
  if (max_failures_ == 0) return 0;
  std::lock_guard lock(mu_);
  const KeyedWindow::Window* w = failures_.Find(address, now);
  if (w == nullptr || w->count < max_failures_) return 0;
  auto left = failures_.Closes(*w) - now;
  // Whole seconds, rounded up, so that a client that waits that long is let in.
  return std::chrono::ceil<std::chrono::seconds>(left).count();
}

void LoginLimiter::Refused(std::string_view address, Clock::time_point now) {
  if (max_failures_ == 0) return;
  std::lock_guard lock(mu_);
  failures_.Add(address, now);
}

}  // namespace platform::http
