/*
 * Counts open connections per client in one map under a mutex. Admit tells its caller through
 * counted whether it took a place, and Leave must follow once for each place taken, with the same
 * key.
 */
#include "platform/http/client_connections.h"

#include <algorithm>

namespace platform::http::detail {

namespace ip = boost::asio::ip;

ClientConnections::ClientConnections(size_t limit, const std::vector<std::string>& exempt)
    : limit_(limit) {
  for (const std::string& text : exempt) {
    boost::system::error_code ec;
    ip::address a = ip::make_address(text, ec);
    if (!ec) exempt_.push_back(a);
  }
}

bool ClientConnections::Admit(const ip::address& peer, ClientKey& key, bool& counted) {
  counted = false;
  // Exemption compares the whole address, not its /64, and leaves key unset.
  if (limit_ == 0 || std::find(exempt_.begin(), exempt_.end(), peer) != exempt_.end()) return true;
  key = ClientKey::Of(peer);
  std::lock_guard lock(mu_);
  // A new key starts at 0 and limit_ is at least 1 here, so a refusal never leaves an empty entry.
  size_t& n = open_[key];
  if (n >= limit_) return false;
  ++n;
  counted = true;
  return true;
}

void ClientConnections::Leave(const ClientKey& key) {
  std::lock_guard lock(mu_);
  auto it = open_.find(key);
  if (it == open_.end()) return;
  if (--it->second == 0) open_.erase(it);
}

size_t ClientConnections::clients() const {
  std::lock_guard lock(mu_);
  return open_.size();
}

}  // namespace platform::http::detail
