#include "platform/http/client_key.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

namespace platform::http {

namespace ip = boost::asio::ip;

namespace {

uint64_t BigEndian(const unsigned char* bytes, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | bytes[i];
  return v;
}

// The key of an IPv6 address's sixteen bytes: its /64, or the IPv4 address it maps.
ClientKey OfIPv6(const unsigned char* bytes) {
  constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0)
    return {ClientKey::Kind::kIPv4, BigEndian(bytes + 12, 4)};
  return {ClientKey::Kind::kIPv6, BigEndian(bytes, 8)};
}

}  // namespace

ClientKey ClientKey::Of(const ip::address& peer) {
  if (peer.is_v4()) return {Kind::kIPv4, peer.to_v4().to_uint()};
  return OfIPv6(peer.to_v6().to_bytes().data());
}

ClientKey ClientKey::Of(std::string_view address) {
  // inet_pton wants a terminated text: copied to the stack, as no address is longer.
  char text[INET6_ADDRSTRLEN];
  if (address.size() < sizeof text && address.find('\0') == std::string_view::npos) {
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';
    if (address.find(':') == std::string_view::npos) {
      in_addr v4{};
      if (inet_pton(AF_INET, text, &v4) == 1) return {Kind::kIPv4, ntohl(v4.s_addr)};
    } else {
      in6_addr v6{};
      if (inet_pton(AF_INET6, text, &v6) == 1) return OfIPv6(v6.s6_addr);
    }
  }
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
