/*
 * Checks the cookie lookup against a table of headers, with "notice" as the name sought in each.
 */
#include "platform/http/cookie.h"

#include <gtest/gtest.h>

namespace {

TEST(CookieValue, FindsTheNamedCookieOnly) {
  struct Case {
    const char* header;
    const char* want;
  } cases[] = {
      {"notice=tag-saved", "tag-saved"},
      {"a=1; notice=article-deleted; b=2", "article-deleted"},
      {"  notice = \"x\" ", "x"},
      {"xnotice=1; notice_=2", ""},
      {"notice=first; notice=second", "first"},
      {"notice", ""},
      {"", ""},
  };
  // The header is printed on failure because the cases share one expectation.
  for (const auto& c : cases)
    EXPECT_EQ(platform::http::CookieValue(c.header, "notice"), c.want) << c.header;
}

}  // namespace
