#include "platform/http/client_key.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(ClientKey, Table) {
  struct Case {
    const char* name;
    const char* address;
    const char* key;
  } cases[] = {
      {"IPv4 as it is", "192.0.2.7", "192.0.2.7"},
      {"IPv6 by its /64", "2001:db8:1:2:aa:bb:cc:dd", "2001:db8:1:2::/64"},
      {"the same /64 in another spelling", "2001:DB8:1:2::5", "2001:db8:1:2::/64"},
      {"a /64 that ends in zeros", "2001:db8::1", "2001:db8::/64"},
      {"loopback", "::1", "::/64"},
      {"IPv4-mapped", "::ffff:198.51.100.3", "198.51.100.3"},
      {"no address", "proxy-name", "proxy-name"},
      {"not IPv6 though it has a colon", "1:2:3", "1:2:3"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientKey(c.address), c.key) << c.name;
}

}  // namespace
}  // namespace platform::http
