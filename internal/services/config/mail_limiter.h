// The bounds of error mail, so that no client can fill the owner's mailbox or make
// every request wait for a mail server that does not answer:
// - the same error (its key: code and text) is mailed at most once per `repeat`;
// - at most kMaxPerMinute error mails go out in any minute;
// - after a mail fails, none is tried for kPause.
// An error not mailed is counted; the next mail that goes out reports the count of
// errors not mailed since the last mail sent. A `repeat` of 0 turns all three
// bounds off. Safe for concurrent use.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "platform/core/keyed_window.h"

namespace services::config {

class MailLimiter {
 public:
  using Clock = platform::KeyedWindow::Clock;
  static constexpr size_t kMaxPerMinute = 20;
  static constexpr Clock::duration kPause = std::chrono::minutes(1);
  static constexpr size_t kMaxKeys = 10000;

  explicit MailLimiter(std::chrono::seconds repeat);

  // True when the error with this key is to be mailed now; *unsent is then the count
  // to report in that mail. False: the error is counted as not mailed.
  bool Admit(std::string_view key, uint64_t* unsent, Clock::time_point now = Clock::now());
  // The mail admitted with the count `unsent` failed: it and those it would have
  // reported are counted as not mailed, and nothing is mailed for kPause.
  void Failed(uint64_t unsent, Clock::time_point now = Clock::now());

 private:
  const bool on_;
  std::mutex mu_;
  // Guarded by mu_:
  platform::KeyedWindow mailed_;        // errors mailed within their window
  std::deque<Clock::time_point> sent_;  // mails of the last minute
  Clock::time_point paused_until_{};
  uint64_t unsent_ = 0;
};

}  // namespace services::config
