#include "platform/http/client_connections.h"

#include <algorithm>

namespace platform::http::detail {

namespace ip = boost::asio::ip;

ClientConnections::Key ClientConnections::KeyOf(const ip::address& peer) {
  if (peer.is_v4()) return {false, peer.to_v4().to_uint()};
  const ip::address_v6 v6 = peer.to_v6();
  if (v6.is_v4_mapped()) return {false, ip::make_address_v4(ip::v4_mapped, v6).to_uint()};
  const auto bytes = v6.to_bytes();
  uint64_t prefix = 0;
  for (int i = 0; i < 8; ++i) prefix = prefix << 8 | bytes[i];
  return {true, prefix};
}

ClientConnections::ClientConnections(size_t limit, const std::vector<std::string>& exempt)
    : limit_(limit) {
  for (const std::string& text : exempt) {
    boost::system::error_code ec;
    ip::address a = ip::make_address(text, ec);
    if (!ec) exempt_.push_back(a);
  }
}

bool ClientConnections::Admit(const ip::address& peer, Key& key, bool& counted) {
  counted = false;
  if (limit_ == 0 || std::find(exempt_.begin(), exempt_.end(), peer) != exempt_.end()) return true;
  key = KeyOf(peer);
  std::lock_guard lock(mu_);
  size_t& n = open_[key];
  if (n >= limit_) return false;
  ++n;
  counted = true;
  return true;
}

void ClientConnections::Leave(const Key& key) {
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
