// A date and time as templates read it: {{now.Year}}, {{printf "%02d" now.Month}}.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include "platform/value/record.h"
#include "platform/value/value.h"

namespace platform::templates {

struct DateTime {
  int64_t Year = 0;
  int64_t Month = 0;  // 1 to 12
  int64_t Day = 0;
  int64_t Hour = 0;
  int64_t Minute = 0;
  int64_t Second = 0;

  // The parts of a broken-down time.
  static DateTime From(const std::tm& t) {
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace platform::templates

template <>
struct platform::record::Schema<platform::templates::DateTime> {
  using T = platform::templates::DateTime;
  static constexpr std::string_view kName = "DateTime";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {
        {"Year", "", "", &T::Year}, {"Month", "", "", &T::Month},   {"Day", "", "", &T::Day},
        {"Hour", "", "", &T::Hour}, {"Minute", "", "", &T::Minute}, {"Second", "", "", &T::Second},
    };
    return f;
  }
};
