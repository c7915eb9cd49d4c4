#include "platform/http/login_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using Clock = LoginLimiter::Clock;
const Clock::time_point t0{};

TEST(LoginLimiter, HoldsAnAddressOffUntilAMinuteAfterItsFirstRefusal) {
  LoginLimiter l(3, 0);
  l.Refused("10.0.0.1", t0);
  l.Refused("10.0.0.1", t0 + seconds(10));
  EXPECT_EQ(l.RetryAfter("10.0.0.1", t0 + seconds(10)), 0);
  l.Refused("10.0.0.1", t0 + seconds(20));
  struct Case {
    const char* address;
    Clock::duration at;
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
  LoginLimiter l(0, 0);
  for (int i = 0; i < 100; ++i) l.Refused("10.0.0.1", t0);
  EXPECT_EQ(l.RetryAfter("10.0.0.1", t0), 0);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(l.TakeTurn(t0).wait, Clock::duration::zero());
}

TEST(LoginLimiter, AnIPv6ClientIsItsSlash64) {
  LoginLimiter l(3, 0);
  for (const char* a : {"2001:db8:1:2::a", "2001:db8:1:2:ffff::1", "2001:DB8:1:2:1:2:3:4"})
    l.Refused(a, t0);
  struct Case {
    const char* address;
    bool held;
  } cases[] = {
      {"2001:db8:1:2::99", true},
      {"2001:db8:1:3::a", false},  // the next /64
      {"::ffff:192.0.2.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(l.RetryAfter(c.address, t0) > 0, c.held) << c.address;
  for (const char* a : {"192.0.2.1", "::ffff:192.0.2.1", "192.0.2.1"}) l.Refused(a, t0);
  EXPECT_GT(l.RetryAfter("192.0.2.1", t0), 0);  // an IPv4-mapped address is its IPv4 address
}

// A full table forgets a client with the fewest refusals, the oldest among them, and
// never one that is held off now.
TEST(LoginLimiter, AFullTableForgetsTheFewestRefusalsNeverTheHeld) {
  LoginLimiter l(3, 0);
  for (int i = 0; i < 3; ++i) l.Refused("held", t0);
  for (int i = 0; i < 2; ++i) l.Refused("twice", t0);
  for (size_t i = 0; i + 2 < LoginLimiter::kMaxAddresses; ++i)
    l.Refused("once-" + std::to_string(i), t0 + milliseconds(1));
  // 10,050 more, each refused once: each takes the place of the oldest refused once.
  for (int i = 0; i < 10050; ++i) l.Refused("new-" + std::to_string(i), t0 + seconds(1));
  l.Refused("twice", t0 + seconds(2));
  l.Refused("new-10049", t0 + seconds(2));
  l.Refused("new-10049", t0 + seconds(2));
  l.Refused("once-0", t0 + seconds(2));
  l.Refused("once-0", t0 + seconds(2));
  struct Case {
    const char* what;
    const char* address;
    bool held;
  } cases[] = {
      {"held off before the rotation", "held", true},
      {"two refusals outlive the rotation", "twice", true},
      {"the newest once-refused is remembered", "new-10049", true},
      {"the oldest once-refused is forgotten", "once-0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(l.RetryAfter(c.address, t0 + seconds(2)) > 0, c.held) << c.what;
}

// Every address of a table full of held-off ones stays held; newcomers are not
// remembered, and the limit over all clients is what bounds them.
TEST(LoginLimiter, ATableOfHeldClientsKeepsThem) {
  LoginLimiter l(1, 0);
  for (size_t i = 0; i < LoginLimiter::kMaxAddresses + 50; ++i) l.Refused(std::to_string(i), t0);
  EXPECT_GT(l.RetryAfter("0", t0), 0);
  EXPECT_GT(l.RetryAfter(std::to_string(LoginLimiter::kMaxAddresses - 1), t0), 0);
  EXPECT_EQ(l.RetryAfter(std::to_string(LoginLimiter::kMaxAddresses), t0), 0);
}

// A client that rotates through 10,050 addresses, one guess a millisecond, against
// the default limits (10 per address, 100 over all): the password checks of each
// minute, and how many checks wait for their turns at once (worker threads held).
TEST(LoginLimiter, TenThousandFiftyRotatingAddressesStayUnderTheTotal) {
  constexpr uint32_t kTotal = 100;
  LoginLimiter l(10, kTotal);
  std::vector<std::string> addresses;
  for (int i = 0; i < 10050; ++i)
    addresses.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                        "." + std::to_string(i % 256));
  std::vector<int> checks(5);
  std::vector<Clock::time_point> waiting;  // when the waiting checks are made
  size_t most_waiting = 0, refused_at_once = 0;
  size_t next = 0;
  for (auto now = t0; now < t0 + minutes(5); now += milliseconds(1)) {
    const std::string& a = addresses[next++ % addresses.size()];
    if (l.RetryAfter(a, now) > 0) continue;
    LoginLimiter::Turn turn = l.TakeTurn(now);
    if (!turn.granted) {
      ++refused_at_once;
      continue;
    }
    const auto checked = now + turn.wait;
    ++checks[(checked - t0) / minutes(1)];
    l.Refused(a, checked);
    std::erase_if(waiting, [&](auto t) { return t <= now; });
    if (turn.wait > Clock::duration::zero()) waiting.push_back(checked);
    most_waiting = std::max(most_waiting, waiting.size());
  }
  EXPECT_LE(checks[0], 2 * static_cast<int>(kTotal) + 1);
  for (size_t m = 1; m < checks.size(); ++m) EXPECT_LT(checks[m], 100) << "minute " << m;
  EXPECT_LE(most_waiting, 4u);
  EXPECT_GT(refused_at_once, 200000u);
}

}  // namespace
}  // namespace platform::http
