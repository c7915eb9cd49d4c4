/*
 * Turns a wall-clock time, or the current moment, into broken-down fields with a UTC offset, and
 * prints them in three text forms. InServerZone splits the time by calendar arithmetic alone, then
 * lets the C library find the offset for that date; ServerNow gets both from the system clock. The
 * formatters only read the finished ZonedTime and do no zone work.
 */
#include "internal/helpers/zoned_time.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace helpers {

namespace {

using namespace std::chrono;

// "+03:00" with colon, "+0300" without.
std::string Offset(long offset, bool colon) {
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken off first, so that / and % work on a non-negative number: -12600 gives '-',
  // 210 minutes, then 03 and 30.
  long m = (offset < 0 ? -offset : offset) / 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, colon ? "%c%02ld:%02ld" : "%c%02ld%02ld", sign, m / 60, m % 60);
  return buf;
}

}  // namespace

ZonedTime InServerZone(Time wall) {
  const sys_days day = floor<days>(wall.seconds);
  const year_month_day ymd(day);
  const hh_mm_ss hms(wall.seconds - day);
  ZonedTime z;
  z.tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  z.tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  z.tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  z.tm.tm_hour = static_cast<int>(hms.hours().count());
  z.tm.tm_min = static_cast<int>(hms.minutes().count());
  z.tm.tm_sec = static_cast<int>(hms.seconds().count());
  // Lets mktime decide whether daylight-saving time applies; a 0 here would read a summer time as
  // standard time and move it an hour.
  z.tm.tm_isdst = -1;
  std::tm local = z.tm;
  errno = 0;
  // -1 is also the valid result for the second before the epoch, so errno, cleared just above,
  // tells that time from a failure.
  if (std::mktime(&local) != static_cast<std::time_t>(-1) || errno == 0) {
    z.tm = local;
    z.offset = local.tm_gmtoff;
  } else {
    // Outside what the C library can place: the wall-clock time as UTC.
    z.tm.tm_wday = static_cast<int>(weekday(day).c_encoding());
  }
  return z;
}

ZonedTime ServerNow() {
  std::time_t now = std::time(nullptr);
  ZonedTime z;
  localtime_r(&now, &z.tm);
  z.offset = z.tm.tm_gmtoff;
  return z;
}

std::string FormatStored(const ZonedTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm.tm_year + 1900,
                t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
  return buf;
}

std::string FormatRFC822(const ZonedTime& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  // The names come from the fixed English tables, whatever the locale; the trailing space
  // separates the time from the offset.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d ", kDays[t.tm.tm_wday % 7],
                t.tm.tm_mday, kMonths[t.tm.tm_mon % 12], t.tm.tm_year + 1900, t.tm.tm_hour,
                t.tm.tm_min, t.tm.tm_sec);
  return buf + Offset(t.offset, false);
}

std::string FormatISO8601(const ZonedTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm.tm_year + 1900,
                t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
  return buf + Offset(t.offset, true);
}

}  // namespace helpers
