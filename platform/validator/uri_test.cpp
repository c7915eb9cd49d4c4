/*
 * Runs IsRequestURI over one table of accepted and refused texts, covering paths, schemes,
 * authorities, ports, escapes and fragments.
 */
#include "platform/validator/uri.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::validator {
namespace {

struct Case {
  std::string in;
  bool ok;
};

TEST(IsRequestURITest, Table) {
  const Case cases[] = {
      {"", false},
      {" ", false},
      {"/img/a.png", true},
      {"/", true},
      {"/img/a.png?w=100&h=50", true},
      {"https://host/path", true},
      {"https://user:pw@host.example:8080/p?q=1", true},
      {"http://[::1]:80/x", true},
      {"mailto:owner@example.com", true},
      {"img/a.png", false},
      {"./img/a.png", false},
      {"1http://host/", false},
      {"/img/a.png#top", true},
      {"#top", false},
      {"https://host/a#b#c", true},
      {"/img/\x01.png", false},
      {"/img/a.png\n", false},
      {"/img/a\x7f.png", false},
      {"/img/%41.png", true},
      {"/img/%4.png", false},
      {"/img/%zz.png", false},
      {"/img/a.png%", false},
      {"https://ho st/", false},
      {"https://host:port/", false},
      {"https://host:80x/", false},
      {"https://host:8080", true},
      {"https://[::1/", false},
      {"/картинки/a b.png", true},
      {"https://пример.рф/a.png", true},
      {"https://host/a b", true},
      {"https://\\host/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRequestURI(c.in), c.ok) << '"' << c.in << '"';
}

}  // namespace
}  // namespace platform::validator
