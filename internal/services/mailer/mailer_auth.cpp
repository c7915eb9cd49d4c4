/*
 * Answers the server's side of a LOGIN exchange for the mail sender. Start decides from the
 * connection and the server's name whether the exchange may begin, and Next then answers one
 * challenge at a time. The answer depends on the challenge text and not on its place in the
 * exchange, so no step is remembered between calls.
 */
#include "internal/services/mailer/mailer_auth.h"

#include <arpa/inet.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

#include "internal/services/env/env.h"

namespace services::mailer {
namespace {

// Simple Unicode lower-case mapping, code point by code point.
std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    // U8_NEXT moves i past the code point, or past the bytes it can't decode, so the loop advances
    // on either path.
    U8_NEXT(p, i, n, c);
    if (c < 0) {  // not UTF-8: kept as it is
      out.append(s.substr(start, i - start));
      continue;
    }
    char buf[U8_MAX_LENGTH];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, U8_MAX_LENGTH, u_tolower(c), error);
    if (!error) out.append(buf, len);
  }
  return out;
}

}  // namespace

// The name is not looked up: apart from the exact text "localhost", a host matches only as a
// literal address, so "localhost.example.test" and "" give false.
bool IsLocalHost(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton needs a text that ends in a zero byte, which a string_view does not promise.
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

platform::Result<std::pair<std::string, std::optional<std::string>>> mailerAuth::Start(
    const platform::smtp::ServerInfo& server) {
  if (!server.tls && !IsLocalHost(server.name))
    return platform::Error("smtp: refusing to send credentials to " + server.name +
                           " over a connection without TLS");
  return std::pair<std::string, std::optional<std::string>>{"LOGIN", std::nullopt};
}

platform::Result<std::optional<std::string>> mailerAuth::Next(std::string_view challenge,
                                                              bool more) {
  if (!more) return std::optional<std::string>();
  std::string_view c = services::env::TrimSpace(challenge);
  // A single colon goes, and after the trim: "Password::" is left as "password:" and fails.
  if (!c.empty() && c.back() == ':') c.remove_suffix(1);
  std::string lowered = Lower(c);
  if (lowered == "username") return std::optional<std::string>(username);
  if (lowered == "password") return std::optional<std::string>(password);
  return platform::Error("unexpected server challenge: " + lowered);
}

std::unique_ptr<mailerAuth> GetMailerAuth(std::string_view username, std::string_view password) {
  return std::make_unique<mailerAuth>(std::string(username), std::string(password));
}

}  // namespace services::mailer
