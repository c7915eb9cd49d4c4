// The connections each client holds open, so that one client cannot take the
// places of everyone else. A client is its peer address; an IPv6 address
// counts by its /64, the block one subscriber is usually given, and an
// IPv4-mapped IPv6 address as the IPv4 address it maps.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::http::detail {

class ClientConnections {
 public:
  // The key a connection's peer counts under.
  struct Key {
    bool v6 = false;
    uint64_t bits = 0;  // the IPv4 address, or the first 64 bits of the IPv6 one
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(const boost::asio::ip::address& peer);

  // At most `limit` connections per client (0: no limit); peers in `exempt`
  // (trusted proxies, which speak for many clients) are never counted.
  ClientConnections(size_t limit, const std::vector<std::string>& exempt);

  // Counts a new connection of peer's client; false, with nothing counted,
  // when that client has `limit` open already. Safe from any thread.
  bool Admit(const boost::asio::ip::address& peer, Key& key, bool& counted);
  // Uncounts a connection that Admit counted under key.
  void Leave(const Key& key);

  size_t clients() const;  // clients with a connection open

 private:
  struct Hash {
    size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.bits ^ k.v6); }
  };
  size_t limit_;
  std::vector<boost::asio::ip::address> exempt_;
  mutable std::mutex mu_;
  std::unordered_map<Key, size_t, Hash> open_;  // guarded by mu_
};

}  // namespace platform::http::detail
