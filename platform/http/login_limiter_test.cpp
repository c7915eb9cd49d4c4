#include "platform/http/login_limiter.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
const LoginLimiter::Clock::time_point t0{};

TEST(LoginLimiter, HoldsAnAddressOffUntilAMinuteAfterItsFirstRefusal) {
  LoginLimiter l(3);
  l.Refused("10.0.0.1", t0);
  l.Refused("10.0.0.1", t0 + seconds(10));
  EXPECT_EQ(l.RetryAfter("10.0.0.1", t0 + seconds(10)), 0);
  l.Refused("10.0.0.1", t0 + seconds(20));
  struct Case {
    const char* address;
    LoginLimiter::Clock::duration at;
    int64_t retry_after;
  } cases[] = {
      {"10.0.0.1", seconds(20), 40},
      {"10.0.0.1", milliseconds(59001), 1},  // rounded up
      {"10.0.0.2", seconds(20), 0},          // another address
      {"10.0.0.1", seconds(60), 0},          // the minute has passed
  };
  for (const auto& c : cases)
    EXPECT_EQ(l.RetryAfter(c.address, t0 + c.at), c.retry_after)
        << c.address << " at " << std::chrono::duration<double>(c.at).count();
  // Counting starts afresh.
  l.Refused("10.0.0.1", t0 + seconds(61));
  EXPECT_EQ(l.RetryAfter("10.0.0.1", t0 + seconds(61)), 0);
}

TEST(LoginLimiter, ZeroMeansNoLimit) {
  LoginLimiter l(0);
  for (int i = 0; i < 100; ++i) l.Refused("10.0.0.1", t0);
  EXPECT_EQ(l.RetryAfter("10.0.0.1", t0), 0);
}

TEST(LoginLimiter, ManyAddressesForgetTheOldest) {
  LoginLimiter l(1);
  l.Refused("first", t0);
  EXPECT_GT(l.RetryAfter("first", t0), 0);
  for (size_t i = 0; i < LoginLimiter::kMaxAddresses; ++i) l.Refused(std::to_string(i), t0);
  EXPECT_EQ(l.RetryAfter("first", t0), 0);
  EXPECT_GT(l.RetryAfter("0", t0), 0);
}

}  // namespace
}  // namespace platform::http
