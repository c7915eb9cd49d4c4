/*
 * Checks the conversion and both machine-readable formats in zones with whole-hour, half-hour,
 * negative and daylight-saving offsets. Each test sets TZ through a scoped Zone object, which must
 * exist before the time is converted, because the C library takes the zone from the process
 * environment.
 */
#include "internal/helpers/zoned_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using helpers::FormatISO8601;
using helpers::FormatRFC822;
using helpers::InServerZone;

// Sets TZ for one test and puts the old value back.
class Zone {
 public:
  explicit Zone(const char* tz) {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  // Tells an unset TZ from an empty one, so that the destructor removes the variable instead of
  // leaving it empty.
  bool had_ = false;
};

helpers::Time At(const char* text) { return helpers::ParseDateTime(text).value(); }

TEST(ZonedTime, StoredTimesInTheServersZone) {
  struct Case {
    const char* tz;
    const char* stored;
    const char* rfc822;
    const char* iso;
  } cases[] = {
      {"UTC", "2021-03-05 14:30:00", "Fri, 05 Mar 2021 14:30:00 +0000",
       "2021-03-05T14:30:00+00:00"},
      {"Europe/Moscow", "2021-03-05 14:30:00", "Fri, 05 Mar 2021 14:30:00 +0300",
       "2021-03-05T14:30:00+03:00"},
      // Daylight-saving time: the offset of the day itself.
      {"Europe/Berlin", "2025-07-01 09:05:07", "Tue, 01 Jul 2025 09:05:07 +0200",
       "2025-07-01T09:05:07+02:00"},
      {"Europe/Berlin", "2025-12-31 23:59:59", "Wed, 31 Dec 2025 23:59:59 +0100",
       "2025-12-31T23:59:59+01:00"},
      {"America/St_Johns", "2024-02-29 00:00:00", "Thu, 29 Feb 2024 00:00:00 -0330",
       "2024-02-29T00:00:00-03:30"},
  };
  for (const auto& c : cases) {
    // Lives for one iteration, so TZ is restored before the next case sets its own.
    Zone zone(c.tz);
    auto z = InServerZone(At(c.stored));
    EXPECT_EQ(FormatRFC822(z), c.rfc822) << c.tz << " " << c.stored;
    EXPECT_EQ(FormatISO8601(z), c.iso) << c.tz << " " << c.stored;
  }
}

TEST(ZonedTime, NowCarriesTheZonesOffset) {
  Zone zone("Asia/Kolkata");
  auto now = helpers::ServerNow();
  // 19800 seconds; India keeps no daylight-saving time, so this holds on whatever day the test
  // runs.
  EXPECT_EQ(now.offset, 5 * 3600 + 30 * 60);
  EXPECT_TRUE(FormatRFC822(now).ends_with(" +0530")) << FormatRFC822(now);
}

}  // namespace
