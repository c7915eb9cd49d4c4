#include "platform/http/client_key.h"

#include <array>
#include <cstdio>
#include <functional>

namespace platform::http {

namespace ip = boost::asio::ip;

ClientKey ClientKey::Of(const ip::address& peer) {
  if (peer.is_v4()) return {Kind::kIPv4, peer.to_v4().to_uint()};
  const ip::address_v6 v6 = peer.to_v6();
  if (v6.is_v4_mapped()) return {Kind::kIPv4, ip::make_address_v4(ip::v4_mapped, v6).to_uint()};
  const auto bytes = v6.to_bytes();
  uint64_t prefix = 0;
  for (int i = 0; i < 8; ++i) prefix = prefix << 8 | bytes[i];
  return {Kind::kIPv6, prefix};
}

ClientKey ClientKey::Of(std::string_view address) {
  boost::system::error_code ec;
  const ip::address a = ip::make_address(address, ec);
  if (!ec) return Of(a);
  return {Kind::kName, std::hash<std::string_view>()(address)};
}

std::string ClientKey::Text() const {
  switch (kind) {
    case Kind::kIPv4:
      return ip::address_v4(static_cast<uint32_t>(bits)).to_string();
    case Kind::kIPv6: {
      ip::address_v6::bytes_type bytes{};
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
      return ip::address_v6(bytes).to_string() + "/64";  // the zeroed half prints as "::"
    }
    case Kind::kName:
      break;
  }
  std::array<char, 24> out{};
  std::snprintf(out.data(), out.size(), "name %016llx", static_cast<unsigned long long>(bits));
  return out.data();
}

size_t ClientKeyHash::operator()(const ClientKey& k) const {
  // The mixing step of splitmix64: neighbouring addresses spread over every bucket.
  uint64_t x = k.bits ^ (static_cast<uint64_t>(k.kind) << 62);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<size_t>(x ^ (x >> 31));
}

}  // namespace platform::http
