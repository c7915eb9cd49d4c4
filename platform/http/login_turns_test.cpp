#include "platform/http/login_turns.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using Clock = LoginTurns::Clock;
const Clock::time_point t0{};

TEST(LoginTurns, PastTheLimitChecksWaitTheirTurnsOrAreRefused) {
  LoginTurns turns(100, minutes(1), seconds(2));
  for (int i = 0; i < 100; ++i) {
    LoginTurns::Turn t = turns.Take(t0);
    ASSERT_TRUE(t.granted) << i;
    EXPECT_EQ(t.wait, Clock::duration::zero()) << i;
  }
  struct Case {
    const char* what;
    bool granted;
    Clock::duration wait;
    int64_t retry_after;
  } cases[] = {
      {"the first past the limit: one interval", true, milliseconds(600), 0},
      {"the next one: two", true, milliseconds(1200), 0},
      {"three", true, milliseconds(1800), 0},
      {"four would wait past the bound: refused at once", false, {}, 3},
      {"and takes no turn", false, {}, 3},
  };
  for (const auto& c : cases) {
    LoginTurns::Turn t = turns.Take(t0);
    EXPECT_EQ(t.granted, c.granted) << c.what;
    EXPECT_EQ(t.wait, c.wait) << c.what;
    EXPECT_EQ(t.retry_after, c.retry_after) << c.what;
  }
  EXPECT_EQ(turns.Take(t0 + milliseconds(600)).wait, milliseconds(1800));
}

TEST(LoginTurns, AcceptedLoginsGiveTheirTurnsBack) {
  LoginTurns turns(100, minutes(1), seconds(2));
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(turns.Take(t0).wait, Clock::duration::zero()) << i;
    turns.GiveBack(t0);
  }
}

// Checks that keep coming as fast as their turns: the interval doubles with each
// whole minute behind, up to 16 times, and starts again once the turns catch up.
TEST(LoginTurns, TheIntervalGrowsWhileBehindAndStartsAgainAfter) {
  LoginTurns turns(100, minutes(1), seconds(2));
  auto now = t0;
  auto take_all = [&](Clock::time_point until) {
    int granted = 0;
    for (; now < until; now += milliseconds(10)) granted += turns.Take(now).granted;
    return granted;
  };
  // A window at once, then one per 600 ms, granted up to two seconds ahead.
  EXPECT_EQ(take_all(t0 + minutes(1)), 100 + 103);
  struct Case {
    int minute, granted;
  } cases[] = {{2, 50}, {3, 25}, {4, 13}, {5, 7}, {6, 6}, {7, 7}};
  for (const auto& c : cases)
    EXPECT_NEAR(take_all(t0 + minutes(c.minute)), c.granted, 1) << "minute " << c.minute;
  now += minutes(3);  // quiet: the turns are paid off
  EXPECT_EQ(take_all(now + seconds(1)), 100);
}

TEST(LoginTurns, ZeroMeansNoLimit) {
  LoginTurns turns(0, minutes(1), seconds(2));
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(turns.Take(t0).granted);
}

}  // namespace
}  // namespace platform::http
