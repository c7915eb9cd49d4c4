/*
 * Tests the parser and the date formatters together, from stored text to shown text. Accepted
 * texts are compared in both date forms and, for a few, as exact seconds and fractions. Malformed
 * texts need only be refused, whatever the error says.
 */
#include "internal/helpers/datetime.h"

#include <gtest/gtest.h>

#include <string>

namespace helpers {
namespace {

using namespace std::chrono;

TEST(DateTimeTest, ShownForms) {
  const struct {
    const char* stored;
    const char* reader;
    const char* form;
  } cases[] = {
      {"2021-03-05 14:30:00", "5 марта 2021", "2021-03-05"},
      {"2021-11-01 00:00:00", "1 ноября 2021", "2021-11-01"},
      {"2020-12-31 23:59:59", "31 декабря 2020", "2020-12-31"},  // no shift to the next day
      {"2024-02-29 10:00:00", "29 февраля 2024", "2024-02-29"},
      {"2000-02-29 00:00:00", "29 февраля 2000", "2000-02-29"},
      {"2021-03-05 14:30:00.000000", "5 марта 2021", "2021-03-05"},
      {"2021-03-05 23:59:59,999999999", "5 марта 2021", "2021-03-05"},
      {"0999-01-01 00:00:00", "1 января 0999", "0999-01-01"},
  };
  for (const auto& c : cases) {
    auto t = ParseDateTime(c.stored);
    // Ends the test on a refused text, because the lines below dereference the result.
    ASSERT_TRUE(t.ok()) << c.stored;
    EXPECT_EQ(FormatDateStr(*t), c.reader) << c.stored;
    EXPECT_EQ(FormatDateForm(*t), c.form) << c.stored;
  }
}

TEST(DateTimeTest, PointInTimeIsTheWallClockAsUTC) {
  auto t = ParseDateTime("1970-01-02 03:04:05.5");
  ASSERT_TRUE(t.ok());
  // 86400 + 10800 + 240 + 5 = 97445 seconds after the epoch, with no zone offset.
  EXPECT_EQ(t->seconds.time_since_epoch(), days(1) + hours(3) + minutes(4) + seconds(5));
  EXPECT_EQ(t->fraction, milliseconds(500));
  // Ten digits: the last one is dropped and 123456789 nanoseconds remain.
  auto fine = ParseDateTime("1970-01-01 00:00:00.1234567891");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->fraction, nanoseconds(123456789));
  auto late = ParseDateTime("9999-12-31 23:59:59");
  ASSERT_TRUE(late.ok());
  // Compares the seconds first and the fraction only when they are equal, following the order of
  // the members.
  EXPECT_LT(*t, *late);
}

TEST(DateTimeTest, MalformedTextsAreErrors) {
  // 1900 is refused for 29 February because a century is a leap year only when 400 divides it, as
  // it does the accepted 2000.
  const char* cases[] = {
      "",
      "2021-03-05",
      "2021-03-05 14:30:00 ",
      " 2021-03-05 14:30:00",
      "0000-00-00 00:00:00",
      "2023-02-29 10:00:00",
      "1900-02-29 10:00:00",
      "2021-04-31 10:00:00",
      "2021-13-01 10:00:00",
      "2021-03-05 24:00:00",
      "2021-03-05 14:60:00",
      "2021-03-05 14:30:60",
      "2021-03-05 4:30:00",
      "2021-03-05T14:30:00",
      "2021-3-05 14:30:00",
      "21-03-05 14:30:00",
      "2021-03-05 14:30",
      "2021-03-05 14:30:00.",
      "2021-03-05 14:30:00.12a",
      "2021-03-05 14:30:00Z",
      "2021-03-05 14:30:0a",
      "2021-03-05 14:30:00+03:00",
  };
  for (const char* c : cases) EXPECT_FALSE(ParseDateTime(c).ok()) << '"' << c << '"';
}

TEST(DateTimeTest, MonthNames) {
  const char* names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  for (int m = 1; m <= 12; ++m) {
    // Room for two digits and the terminator; the zero padding matters, as "5" alone names no
    // month.
    char key[3];
    std::snprintf(key, sizeof key, "%02d", m);
    EXPECT_EQ(getMonthStr(key), names[m - 1]) << key;
    // Every month has a 15th, so a failure here points to the month and not to the day.
    auto t = ParseDateTime(std::string("2021-") + key + "-15 12:00:00");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(FormatDateStr(*t), std::string("15 ") + names[m - 1] + " 2021");
  }
  // Covers both sides of the range ("00" and "13"), wrong lengths and letters.
  for (const char* bad : {"", "1", "5", "00", "13", "001", "ab"}) EXPECT_EQ(getMonthStr(bad), "");
}

}  // namespace
}  // namespace helpers
