/*
 * Checks SameOrigin as a plain function over a table of header combinations, with no server
 * running.
 */
#include "internal/services/router/cross_site.h"

#include <gtest/gtest.h>

namespace services::router {
namespace {

TEST(SameOrigin, Table) {
  struct Case {
    const char* method;
    // An empty string, here and in origin, stands for a header the request did not send.
    const char* site;
    const char* origin;
    const char* host;
    bool want;
  } cases[] = {
      {"GET", "cross-site", "http://evil.example", "blog:8080", true},
      {"HEAD", "cross-site", "", "blog:8080", true},
      {"OPTIONS", "cross-site", "", "blog:8080", true},
      {"POST", "same-origin", "http://evil.example", "blog:8080", true},
      {"POST", "none", "", "blog:8080", true},
      {"POST", "cross-site", "", "blog:8080", false},
      {"POST", "same-site", "", "blog:8080", false},
      {"DELETE", "cross-site", "", "blog:8080", false},
      {"POST", "", "", "blog:8080", true},  // curl and scripts send neither header
      {"POST", "", "http://blog:8080", "blog:8080", true},
      {"POST", "", "HTTP://Blog:8080", "blog:8080", true},
      {"POST", "", "https://blog:8080", "blog:8080", true},
      {"POST", "", "http://blog", "blog:8080", false},
      {"POST", "", "http://blog:8080.evil", "blog:8080", false},
      {"POST", "", "http://evil.example", "blog:8080", false},
      {"POST", "", "null", "blog:8080", false},
      {"PUT", "", "http://evil.example", "blog:8080", false},
  };
  // EXPECT_EQ lets the remaining rows run after one fails.
  for (const auto& c : cases)
    EXPECT_EQ(SameOrigin(c.method, c.site, c.origin, c.host), c.want)
        << c.method << " " << c.site << " " << c.origin;
}

}  // namespace
}  // namespace services::router
