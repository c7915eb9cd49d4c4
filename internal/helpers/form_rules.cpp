/*
 * Judges form texts without changing them: the date and clock rules check length and separators,
 * then read the numbers through Number, whose -1 falls outside every range tested.
 */
#include "internal/helpers/form_rules.h"

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"

namespace helpers {
namespace {

// The number written by the digits of s (a field of at most four), or -1 when s holds
// anything else.
int Number(std::string_view s) {
  auto n = platform::ParseUnsigned(s, 9999);
  return n.ok() ? static_cast<int>(*n) : -1;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // So February has 28 days in 1900 and 29 in 2000 and 2024.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsURLSegment(std::string_view url) {
  if (url.empty()) return false;
  for (char c : url) {
    // Tested byte by byte, so a slash, a space or a Cyrillic letter is refused.
    bool ok = platform::ascii::IsAlnum(c) || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsFormDate(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  int year = Number(date.substr(0, 4)), month = Number(date.substr(5, 2)),
      day = Number(date.substr(8, 2));
  // The month must be checked before DaysInMonth uses it as an index; month 0 would read before
  // the table.
  if (year < 1000 || month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, month);
}

bool IsFormClock(std::string_view clock) {
  if (clock.size() != 5 || clock[2] != ':') return false;
  int hour = Number(clock.substr(0, 2)), minute = Number(clock.substr(3, 2));
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

}  // namespace helpers
