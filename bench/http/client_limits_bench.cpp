// The cost of keying a client for the per-client limits: from the address as
// text (Ctx::ClientAddress) to its entry among 10,000 remembered clients, IPv4
// and IPv6 (by its /64). Side by side: the sixteen-byte ClientKey the limits use,
// and as its peer the text key they used before (the address written back by
// inet_ntop, an IPv6 one as its /64 with "/64"), each in an unordered_map.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http/client_key.h"

namespace {

using platform::http::ClientKey;
using platform::http::ClientKeyHash;

// The former text key, kept here as the peer only.
std::string TextKey(std::string_view address) {
  if (address.find(':') == std::string_view::npos || address.size() >= INET6_ADDRSTRLEN)
    return std::string(address);
  std::string text(address);
  in6_addr a{};
  if (inet_pton(AF_INET6, text.c_str(), &a) != 1) return text;
  char out[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    in_addr v4{};
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? std::string(out) : text;
  }
  std::memset(a.s6_addr + 8, 0, 8);
  if (!inet_ntop(AF_INET6, &a, out, sizeof out)) return text;
  return std::string(out) + "/64";
}

std::vector<std::string> Clients(bool v6) {
  std::vector<std::string> out;
  char text[64];
  for (int i = 0; i < 10000; ++i) {
    if (v6) {
      std::snprintf(text, sizeof text, "2001:db8:%x:%x::%x", i >> 8, i & 0xff, i % 7 + 1);
    } else {
      std::snprintf(text, sizeof text, "198.51.%d.%d", i >> 8, i & 0xff);
    }
    out.emplace_back(text);
  }
  return out;
}

template <class Key, class Map, class MakeKey>
void Find(benchmark::State& st, bool v6, MakeKey make) {
  const auto clients = Clients(v6);
  Map counts;
  for (const auto& c : clients) counts[make(c)] = 1;
  size_t i = 0, found = 0;
  for (auto _ : st) {
    const Key key = make(clients[i]);
    found += counts.count(key);
    i = i + 1 == clients.size() ? 0 : i + 1;
  }
  if (found != static_cast<size_t>(st.iterations())) st.SkipWithError("a client was not found");
}

void Binary(benchmark::State& st, bool v6) {
  Find<ClientKey, std::unordered_map<ClientKey, int, ClientKeyHash>>(
      st, v6, [](const std::string& c) { return ClientKey::Of(c); });
}

void Text(benchmark::State& st, bool v6) {
  Find<std::string, std::unordered_map<std::string, int>>(
      st, v6, [](const std::string& c) { return TextKey(c); });
}

BENCHMARK_CAPTURE(Binary, ipv4, false);
BENCHMARK_CAPTURE(Text, ipv4, false);
BENCHMARK_CAPTURE(Binary, ipv6, true);
BENCHMARK_CAPTURE(Text, ipv6, true);

}  // namespace

BENCHMARK_MAIN();
