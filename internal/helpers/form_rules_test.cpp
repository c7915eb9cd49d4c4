/*
 * Runs the URL segment and date checks over tables of accepted and refused texts. Each row is
 * checked with EXPECT_EQ, so one wrong row does not hide the rest, and the input itself is printed
 * on failure.
 */
#include "internal/helpers/form_rules.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

// Escapes are not decoded: "a%20b" is refused for its percent sign. A lone hyphen passes, as no
// letter or digit is required.
TEST(FormRulesTest, URLSegment) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"first-post", true}, {"C-plus-plus-20", true}, {"a", true},    {"-", true},
      {"", false},          {"два", false},           {"a b", false}, {"a_b", false},
      {"a/b", false},       {"a%20b", false},         {"a.b", false}, {"é", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsURLSegment(c.url), c.ok) << c.url;
}

// 1900-02-29 fails and 2000-02-29 passes because a century year is a leap year only when 400
// divides it. 0999-12-31 and 1000-01-01 stand on either side of the lowest year.
TEST(FormRulesTest, FormDate) {
  struct Case {
    const char* date;
    bool ok;
  } cases[] = {
      {"2026-12-31", true},
      {"2024-02-29", true},
      {"2000-02-29", true},
      {"1000-01-01", true},
      {"9999-12-31", true},
      {"2026-02-30", false},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2026-04-31", false},
      {"2026-13-01", false},
      {"2026-00-10", false},
      {"2026-01-00", false},
      {"0000-00-00", false},
      {"0000-01-01", false},
      {"0999-12-31", false},
      {"31.12.2026", false},
      {"2026/12/31", false},
      {"2026-1-5", false},
      {"2026-12-31 ", false},
      {" 2026-12-31", false},
      {"2026-12-31 10:00:00", false},
      {"+026-12-31", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFormDate(c.date), c.ok) << c.date;
}

}  // namespace
}  // namespace helpers
