/*
 * Takes one counter with a limit of 2 through filling, refusal, release and exempt peers, each
 * step resting on the counts left by the one before.
 */
#include "platform/http/client_connections.h"

#include <gtest/gtest.h>

namespace platform::http::detail {
namespace {

namespace ip = boost::asio::ip;

// Which addresses count as one client: client_key_test.cpp.
TEST(ClientConnections, LimitPerClientAndProxiesExempt) {
  ClientConnections counts(2, {"10.0.0.1"});
  ClientKey key;
  bool counted = false;
  const auto client = ip::make_address("2001:db8::1");
  EXPECT_TRUE(counts.Admit(client, key, counted));
  // The same /64 as the first address, so it takes the client's second place.
  EXPECT_TRUE(counts.Admit(ip::make_address("2001:db8::2"), key, counted));
  EXPECT_FALSE(counts.Admit(client, key, counted));
  EXPECT_FALSE(counted);
  // The refused Admit set key too, so this frees one of that client's two places.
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
