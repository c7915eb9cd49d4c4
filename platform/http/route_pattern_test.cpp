/*
 * Runs a table of patterns and paths through compilation and matching, and compares both the
 * result and the captured parameters. The rows cover letter case, trailing slashes, segment counts
 * and the limits of int64, where -9223372036854775808 is the smallest value accepted and
 * 9223372036854775808 is one too large.
 */
#include "platform/http/route_pattern.h"

#include <gtest/gtest.h>

#include "platform/core/ascii.h"

namespace platform::http {
namespace {

TEST(RoutePatternTest, Matching) {
  struct Case {
    std::string pattern;
    std::string path;  // as sent
    bool match;
    std::string params;  // name=value pairs joined by ','
  };
  const Case cases[] = {
      {"/", "/", true, ""},
      {"/", "", true, ""},
      {"/", "/x", false, ""},
      {"/admin/", "/Admin", true, ""},
      {"/admin", "/ADMIN//", true, ""},
      {"/admin", "/administrator", false, ""},
      {"/tag/:tag", "/Tag/MiXeD", true, "tag=MiXeD"},
      {"/tag/:tag", "/tag/a%2Fb", true, "tag=a%2Fb"},
      {"/tag/:tag", "/tag", false, ""},
      {"/tag/:tag", "/tag//", false, ""},
      {"/tag/:tag", "/tag/a/b", false, ""},
      {"/a/:x/b/:y", "/A/1/B/Two/", true, "x=1,y=Two"},
      {"/e/:id<int>", "/e/-3", true, "id=-3"},
      {"/e/:id<int>", "/e/+7", true, "id=+7"},
      {"/e/:id<int>", "/e/0", true, "id=0"},
      {"/e/:id<int>", "/e/-9223372036854775808", true, "id=-9223372036854775808"},
      {"/e/:id<int>", "/e/9223372036854775808", false, ""},
      {"/e/:id<int>", "/e/abc", false, ""},
      {"/e/:id<int>", "/e/1a", false, ""},
      {"/e/:id<int>", "/e/-", false, ""},
      {"/e/:id<int>", "/e/+-1", false, ""},
      {"/e/:id<int>", "/e/ 1", false, ""},
  };
  for (const auto& c : cases) {
    // Declared before params because the captured names are views into it.
    RoutePattern p(c.pattern);
    std::string form;
    std::string_view path = c.path;
    // The matching form is made by hand: lower case here, trailing slashes cut next, so "/ADMIN//"
    // becomes "/admin" and "/" becomes "".
    for (char ch : path) form.push_back(ascii::ToLower(ch));
    while (!form.empty() && form.back() == '/') form.pop_back();
    std::vector<std::pair<std::string_view, std::string_view>> params;
    EXPECT_EQ(p.Match(form, path, &params), c.match) << c.pattern << " " << c.path;
    std::string got;
    for (const auto& [k, v] : params) {
      if (!got.empty()) got += ",";
      got += std::string(k) + "=" + std::string(v);
    }
    // Checked for refused paths too: "/tag/a/b" captures "a" before the extra segment refuses it,
    // and the capture must be gone again.
    EXPECT_EQ(got, c.params) << c.pattern << " " << c.path;
  }
}

}  // namespace
}  // namespace platform::http
