/*
 * Decides under one mutex whether an error is mailed now or only counted; a caller whose mail
 * fails hands the count it got from Admit back to Failed.
 */
#include "internal/services/config/mail_limiter.h"

namespace services::config {

MailLimiter::MailLimiter(std::chrono::seconds repeat)
    : on_(repeat.count() > 0), mailed_(repeat, kMaxKeys) {}

bool MailLimiter::Admit(std::string_view key, uint64_t* unsent, Clock::time_point now) {
  *unsent = 0;
  if (!on_) return true;
  std::lock_guard lock(mu_);
  while (!sent_.empty() && now - sent_.front() >= std::chrono::minutes(1)) sent_.pop_front();
  if (now < paused_until_ || sent_.size() >= kMaxPerMinute || mailed_.Find(key, now) != nullptr) {
    ++unsent_;
    return false;
  }
  mailed_.Add(key, now);
  sent_.push_back(now);
  *unsent = unsent_;
  unsent_ = 0;
  return true;
}

void MailLimiter::Failed(uint64_t unsent, Clock::time_point now) {
  if (!on_) return;
  std::lock_guard lock(mu_);
  // Admit had reset the count, so it returns here plus the failed mail itself: 2 reported gives 3.
  unsent_ += unsent + 1;
  paused_until_ = now + kPause;
}

}  // namespace services::config
