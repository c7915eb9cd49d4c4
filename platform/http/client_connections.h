// The connections each client holds open, so that one client cannot take the
// places of everyone else. A client is its peer's ClientKey: an IPv6 address
// counts by its /64, an IPv4-mapped IPv6 address as the IPv4 address it maps.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http/client_key.h"

namespace platform::http::detail {

class ClientConnections {
 public:
  // At most `limit` connections per client (0: no limit); peers in `exempt`
  // (trusted proxies, which speak for many clients) are never counted.
  ClientConnections(size_t limit, const std::vector<std::string>& exempt);

  // Counts a new connection of peer's client; false, with nothing counted,
  // when that client has `limit` open already. Safe from any thread.
  bool Admit(const boost::asio::ip::address& peer, ClientKey& key, bool& counted);
  // Uncounts a connection that Admit counted under key.
  void Leave(const ClientKey& key);

  size_t clients() const;  // clients with a connection open

 private:
  size_t limit_;
  std::vector<boost::asio::ip::address> exempt_;
  mutable std::mutex mu_;
  std::unordered_map<ClientKey, size_t, ClientKeyHash> open_;  // guarded by mu_
};

}  // namespace platform::http::detail
