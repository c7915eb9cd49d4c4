/*
 * Checks which addresses share a key, and that a key made from text equals the one made from a
 * parsed address. One test fixes the text a key prints as; the other compares pairs by equality
 * and by hash, which together decide whether a map of counts sees one client or two.
 */
#include "platform/http/client_key.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

namespace ip = boost::asio::ip;

TEST(ClientKey, TextOfAnAddress) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientKey::Of(c.address).Text(), c.key) << c.name;
    // The two overloads parse separately and must agree, or one client would have different keys
    // by its connection and by its address text.
    EXPECT_EQ(ClientKey::Of(ip::make_address(c.address)), ClientKey::Of(c.address)) << c.name;
  }
}

// Whether two addresses, as text, count as one client.
TEST(ClientKey, AddressesCountAsTheirClient) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"one IPv4 address", "127.0.0.2", "127.0.0.2", true},
      {"two IPv4 addresses", "127.0.0.2", "127.0.0.3", false},
      {"one IPv6 /64", "2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"two IPv6 /64s", "2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"IPv4-mapped", "::ffff:192.0.2.7", "192.0.2.7", true},
      {"IPv4 beside the IPv6 of its bits", "0.0.0.1", "::1", false},
      {"one name", "proxy-name", "proxy-name", true},
      {"two names", "proxy-name", "proxy-name2", false},
      {"a name is no address", "0", "0.0.0.0", false},
      {"not IPv6 though it has a colon", "1:2:3", "1:2:3", true},
      {"an address with a port is a name", "192.0.2.7:80", "192.0.2.7", false},
      {"empty", "", "", true},
      {"empty beside a name", "", "unknown", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientKey a = ClientKey::Of(std::string_view(c.a));
    const ClientKey b = ClientKey::Of(std::string_view(c.b));
    EXPECT_EQ(a == b, c.same) << a.Text() << " " << b.Text();
    if (c.same) {
      // Equal keys with different hashes would get separate entries in an unordered_map; unequal
      // keys may share a hash, so those are not checked.
      EXPECT_EQ(ClientKeyHash()(a), ClientKeyHash()(b));
    }
    // A connection's peer, never a name, keys the same as its text.
    boost::system::error_code ea, eb;
    const ip::address pa = ip::make_address(c.a, ea), pb = ip::make_address(c.b, eb);
    // Names do not parse as addresses, so a pair with a name in it skips this check.
    if (!ea && !eb) {
      EXPECT_EQ(ClientKey::Of(pa), a);
      EXPECT_EQ(ClientKey::Of(pb), b);
    }
  }
}

}  // namespace
}  // namespace platform::http
