// The key by which every limit counts a client: the connections one client holds
// open (ClientConnections), its refused logins (LoginLimiter) and its searches. A
// client is its numeric address; an IPv6 address counts by its /64, the block one
// subscriber is given, so rotating through it is one client; an IPv4-mapped IPv6
// address counts as the IPv4 address it maps. The key is sixteen bytes, compared
// and hashed without touching text; Text() gives its text for messages and tests.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::http {

struct ClientKey {
  enum class Kind : uint8_t {
    kIPv4,
    kIPv6,  // bits: the address's /64
    kName,  // no numeric address; bits: a hash of the text
  };
  Kind kind = Kind::kName;
  uint64_t bits = 0;

  bool operator==(const ClientKey&) const = default;

  // The key of a connection's peer.
  static ClientKey Of(const boost::asio::ip::address& peer);
  // The key of an address as text (Ctx::ClientAddress): "2001:DB8:1:2::5" and
  // "2001:db8:1:2:aa::5" are one key. Anything that is no numeric address (a
  // test's name, "", a proxy's "unknown") is a name, its own key but for a
  // 64-bit hash collision; names never meet an address's key.
  static ClientKey Of(std::string_view address);

  // "192.0.2.7", "2001:db8:1:2::/64", or for a name "name " and the hash in hex.
  std::string Text() const;
};

struct ClientKeyHash {
  size_t operator()(const ClientKey& k) const;
};

}  // namespace platform::http
