#include "platform/http/client_connections.h"

#include <gtest/gtest.h>

namespace platform::http::detail {
namespace {

namespace ip = boost::asio::ip;

TEST(ClientConnections, AddressesCountAsTheirClient) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = ClientConnections::KeyOf(ip::make_address(c.a));
    auto b = ClientConnections::KeyOf(ip::make_address(c.b));
    EXPECT_EQ(a == b, c.same);
  }
}

TEST(ClientConnections, LimitPerClientAndProxiesExempt) {
  ClientConnections counts(2, {"10.0.0.1"});
  ClientConnections::Key key;
  bool counted = false;
  const auto client = ip::make_address("2001:db8::1");
  EXPECT_TRUE(counts.Admit(client, key, counted));
  EXPECT_TRUE(counts.Admit(ip::make_address("2001:db8::2"), key, counted));
  EXPECT_FALSE(counts.Admit(client, key, counted));
  EXPECT_FALSE(counted);
  counts.Leave(key);
  EXPECT_TRUE(counts.Admit(client, key, counted));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(counts.Admit(ip::make_address("10.0.0.1"), key, counted));
    EXPECT_FALSE(counted);
  }
  EXPECT_EQ(counts.clients(), 1u);
}

}  // namespace
}  // namespace platform::http::detail
