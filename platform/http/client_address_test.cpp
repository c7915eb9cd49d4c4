// Ctx::ClientAddress: X-Forwarded-For counts only when the peer is a trusted proxy.
#include <gtest/gtest.h>

#include "platform/http/chain.h"
#include "platform/http/ctx.h"

namespace platform::http {
namespace {

TEST(ClientAddressTest, ForwardedForOnlyFromTrustedPeers) {
  const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.2"};
  const std::vector<std::string> none;
  struct Case {
    const char* name;
    std::string_view peer;
    // Null means no list was given; like an empty list, it leaves the peer as the client.
    const std::vector<std::string>* trusted;
    std::vector<std::string_view> forwarded;  // one X-Forwarded-For header each
    std::string want;
  } cases[] = {
      {"no proxies configured", "203.0.113.9", nullptr, {"198.51.100.1"}, "203.0.113.9"},
      {"empty list", "127.0.0.1", &none, {"198.51.100.1"}, "127.0.0.1"},
      {"untrusted peer", "203.0.113.9", &trusted, {"198.51.100.1"}, "203.0.113.9"},
      {"trusted peer, no header", "127.0.0.1", &trusted, {}, "127.0.0.1"},
      {"trusted peer", "127.0.0.1", &trusted, {"198.51.100.1"}, "198.51.100.1"},
      {"spoofed left entry", "127.0.0.1", &trusted, {"6.6.6.6, 198.51.100.1"}, "198.51.100.1"},
      {"chain of proxies", "127.0.0.1", &trusted, {"198.51.100.1, 10.0.0.2"}, "198.51.100.1"},
      {"two headers", "127.0.0.1", &trusted, {"6.6.6.6", "198.51.100.1 , "}, "198.51.100.1"},
      {"all trusted", "127.0.0.1", &trusted, {"10.0.0.2"}, "10.0.0.2"},
  };
  for (const auto& c : cases) {
    detail::Request req;
    req.peer = c.peer;
    req.trusted_proxies = c.trusted;
    for (auto v : c.forwarded) req.headers.emplace_back("X-Forwarded-For", v);
    // An empty chain is enough, as no handler runs.
    detail::Chain chain;
    platform::Context context;
    Ctx ctx(req, chain, context, nullptr);
    EXPECT_EQ(ctx.ClientAddress(), c.want) << c.name;
    // The peer stays the socket's own address, whatever the header says.
    EXPECT_EQ(ctx.PeerAddress(), c.peer) << c.name;
  }
}

}  // namespace
}  // namespace platform::http
