/*
 * Checks host list parsing and the text form of a host, without a server. One table drives
 * ParseHosts over names, ports, brackets and malformed lists; each good row is compared as a whole
 * vector, so order counts too.
 */
#include "platform/sql/hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::sql {
namespace {

TEST(ParseHosts, Table) {
  struct Case {
    const char* what;
    std::string_view list;
    std::string_view default_port;
    // No good row needs an empty vector: a successful parse yields at least one host, even for an
    // empty list.
    std::vector<Host> want;  // empty: an error
  } cases[] = {
      {"one name, as before", "db.example", "3306", {{"db.example", 3306}}},
      {"one address", "127.0.0.1", "3307", {{"127.0.0.1", 3307}}},
      {"empty: the client's default host", "", "3306", {{"", 3306}}},
      {"one with its own port", "127.0.0.1:4000", "3306", {{"127.0.0.1", 4000}}},
      {"three in order, one without a port",
       "db1:3311,db2,db3:3313",
       "3306",
       {{"db1", 3311}, {"db2", 3306}, {"db3", 3313}}},
      {"blanks are part of the name", "db1, db2", "3306", {{"db1", 3306}, {" db2", 3306}}},
      {"a blank in a port", "db1:1 ,db2", "3306", {}},
      {"port 0 and 65535", "a:0,b:65535", "3306", {{"a", 0}, {"b", 65535}}},
      {"IPv6 with a port", "[::1]:3310", "3306", {{"::1", 3310}}},
      {"IPv6 in brackets alone", "[fe80::1]", "3306", {{"fe80::1", 3306}}},
      {"IPv6 without brackets: no port", "::1", "3306", {{"::1", 3306}}},
      {"empty entry between commas", "db1,,db2", "3306", {}},
      {"trailing comma", "db1,", "3306", {}},
      {"leading comma", ",db1", "3306", {}},
      {"only a comma", ",", "3306", {}},
      {"no name before the port", ":3306", "3306", {}},
      {"empty port", "db1:", "3306", {}},
      {"port too large", "db1:65536", "3306", {}},
      {"port with a sign", "db1:+1", "3306", {}},
      {"port with a blank", "db1:33 06", "3306", {}},
      {"port not a number", "db1:mysql", "3306", {}},
      {"unclosed bracket", "[::1:3306", "3306", {}},
      {"text after the bracket", "[::1]3306", "3306", {}},
      {"empty brackets", "[]:3306", "3306", {}},
      {"bad default port", "db1:3306", "x", {}},
      {"empty default port", "db1", "", {}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since all rows share the same assertions.
    SCOPED_TRACE(c.what);
    auto got = ParseHosts(c.list, c.default_port);
    if (c.want.empty()) {
      // Any error will do, whichever check gives it: "[]:3306" fails on its empty name before its
      // port is parsed.
      EXPECT_FALSE(got.ok());
      continue;
    }
    // Keeps a failed result from being dereferenced below; it also ends the test, so later rows do
    // not run.
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(HostText, NamesTheServer) {
  EXPECT_EQ((Host{"db1", 3306}.Text()), "db1:3306");
  // The colons in the name bring the brackets, which keep the port apart from the address.
  EXPECT_EQ((Host{"::1", 3306}.Text()), "[::1]:3306");
}

}  // namespace
}  // namespace platform::sql
