// Publish times: the stored text, the point in time and the two forms the site shows.
//
// No time-zone conversion takes place: the stored wall-clock time is taken as UTC and shown
// as such, so the shown date is always the stored one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace helpers {

// A point in time with nanosecond precision, in UTC. Whole seconds and their fraction are
// kept apart so that every year from 0000 to 9999 fits (64-bit nanoseconds since 1970 would
// reach only from 1678 to 2262).
struct Time {
  std::chrono::sys_seconds seconds;
  std::chrono::nanoseconds fraction{0};  // 0 to 999'999'999

  friend auto operator<=>(const Time&, const Time&) = default;
};

// Parses "YYYY-MM-DD HH:MM:SS" strictly, with an optional fraction of a second after "." or
// ",". Anything else (a missing or extra part, a day that the month lacks, an hour above 23,
// a trailing blank, the empty text) is an error.
platform::Result<Time> ParseDateTime(std::string_view dateTime);

// The reader's date: "5 марта 2021".
std::string FormatDateStr(Time date);

// The form date: "2021-03-05".
std::string FormatDateForm(Time date);

// The form time of day: "14:30" (seconds are not shown).
std::string FormatClockForm(Time time);

// The time of an article's last change as readers see it, both times as stored
// (YYYY-MM-DD HH:MM:SS): `updated` when it is after `published`, else `published`
// (an unset or earlier change, such as one before a scheduled publication).
std::string_view LastChangeTime(std::string_view published, std::string_view updated);

// The genitive month name for a two-digit month text ("03" gives "марта"); any other text
// gives the empty text.
std::string_view getMonthStr(std::string_view month);

}  // namespace helpers
