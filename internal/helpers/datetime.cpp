/*
 * Turns stored date texts into Time and Time into the shown forms. ParseDateTime checks the
 * separators, reads the numbers through Digits, tests their ranges and then reads the fraction.
 * The formatters split the seconds back into a date or a time of day and ignore the fraction.
 */
#include "internal/helpers/datetime.h"

#include <cstdio>

#include "platform/core/parse_int.h"

namespace helpers {
namespace {

using namespace std::chrono;

// Reads exactly `n` digits at `pos`; -1 when one of them is no digit.
int Digits(std::string_view s, size_t pos, size_t n) {
  // substr throws when `pos` lies past the end, so callers check the length first.
  auto v = platform::ParseUnsigned(s.substr(pos, n), 9999);
  return v.ok() ? static_cast<int>(*v) : -1;
}

platform::Error Bad(std::string_view text) {
  return platform::Error("helpers: cannot parse \"" + std::string(text) +
                         "\" as YYYY-MM-DD HH:MM:SS");
}

// floor rounds towards the past: 1969-12-31 23:00 is -3600 seconds and belongs to day -1, where
// truncation would give day 0.
year_month_day DateOf(Time t) { return year_month_day(floor<days>(t.seconds)); }

}  // namespace

platform::Result<Time> ParseDateTime(std::string_view s) {
  // 0123456789012345678
  // YYYY-MM-DD HH:MM:SS
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
    return Bad(s);
  int y = Digits(s, 0, 4), mo = Digits(s, 5, 2), d = Digits(s, 8, 2);
  int h = Digits(s, 11, 2), mi = Digits(s, 14, 2), sec = Digits(s, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return Bad(s);
  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // date.ok() knows the length of each month and the leap years, so 2023-02-29 stops here, as does
  // a leap second written as 60.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return Bad(s);

  nanoseconds frac{0};
  if (s.size() > 19) {
    if (s[19] != '.' && s[19] != ',') return Bad(s);
    std::string_view digits = s.substr(20);
    if (digits.empty()) return Bad(s);
    int64_t ns = 0;
    // Runs on past the ninth digit so that a stray character further along is still refused.
    for (size_t i = 0; i < digits.size(); ++i) {
      char c = digits[i];
      if (c < '0' || c > '9') return Bad(s);
      if (i < 9) ns = ns * 10 + (c - '0');  // finer digits than nanoseconds are dropped
    }
    // Scales a short fraction to nanoseconds: ".5" is read as 5 and eight zeros make it 500000000.
    for (size_t i = digits.size(); i < 9; ++i) ns *= 10;
    frac = nanoseconds(ns);
  }
  return Time{sys_seconds(sys_days(date)) + hours(h) + minutes(mi) + seconds(sec), frac};
}

std::string FormatDateStr(Time date) {
  year_month_day ymd = DateOf(date);
  unsigned m = static_cast<unsigned>(ymd.month());
  // getMonthStr takes exactly two digits, so March must be "03"; the last 0 ends the C string.
  const char month[3] = {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), 0};
  char year[16];
  std::snprintf(year, sizeof year, "%04d", static_cast<int>(ymd.year()));
  std::string out = std::to_string(static_cast<unsigned>(ymd.day()));
  out += ' ';
  out += getMonthStr(month);
  out += ' ';
  out += year;
  return out;
}

std::string FormatDateForm(Time date) {
  year_month_day ymd = DateOf(date);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FormatClockForm(Time time) {
  // Never negative, even before 1970: -3600 seconds lies 82800 after its midnight and shows as
  // 23:00.
  const auto since_midnight = time.seconds - floor<days>(time.seconds);
  const hh_mm_ss clock{since_midnight};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()));
  return buf;
}

// The result views one of the arguments and lasts no longer than that text. An empty `updated`
// sorts below any other text and so gives `published`.
std::string_view LastChangeTime(std::string_view published, std::string_view updated) {
  // The stored form orders as the times do.
  return updated > published ? updated : published;
}

std::string_view getMonthStr(std::string_view month) {
  static constexpr std::string_view kNames[] = {
      "января", "февраля", "марта",    "апреля",  "мая",    "июня",
      "июля",   "августа", "сентября", "октября", "ноября", "декабря",
  };
  // Without this, "031" would be read by its first two digits and pass as March.
  if (month.size() != 2) return {};
  int m = Digits(month, 0, 2);
  if (m < 1 || m > 12) return {};
  return kNames[m - 1];
}

}  // namespace helpers
