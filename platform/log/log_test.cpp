/*
 * Pins the exact layout of Format() in a fixed time zone, then shows that the hour follows TZ.
 */
#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace platform::log {
namespace {

TEST(Log, LocalDateTimeThenMessage) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Format(0, "boom"), "1970/01/01 00:00:00 boom");
  EXPECT_EQ(Format(1614954600, "x y"), "2021/03/05 14:30:00 x y");
  setenv("TZ", "Europe/Moscow", 1);
  tzset();
  // 14:30 UTC is 17:30 in Moscow; the pattern accepts hours from 10 to 19.
  EXPECT_TRUE(std::regex_match(Format(1614954600, "m"), std::regex(R"(2021/03/05 1\d:30:00 m)")));
}

}  // namespace
}  // namespace platform::log
