/*
 * Runs a table of strings through ParseInt and checks success and value, covering signs, leading
 * zeros, both ends of the 64-bit range and stray characters.
 */
#include "internal/services/handler/admin/parse_int.h"

#include <gtest/gtest.h>

namespace services::handler::admin {
namespace {

TEST(ParseInt, Table) {
  struct Case {
    const char* in;
    bool ok;
    int64_t want;
  } cases[] = {
      {"7", true, 7},
      {"+7", true, 7},
      {"-3", true, -3},
      {"007", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {" 7", false, 0},
      {"7 ", false, 0},
      {"abc", false, 0},
      {"1e3", false, 0},
      {"--1", false, 0},
  };
  for (const auto& c : cases) {
    auto r = ParseInt(c.in);
    EXPECT_EQ(r.ok(), c.ok) << c.in;
    // A mismatch in success is already reported above; the value is read only when one was both
    // expected and returned.
    if (r.ok() && c.ok) {
      EXPECT_EQ(*r, c.want) << c.in;
    }
  }
}

}  // namespace
}  // namespace services::handler::admin
