#include "platform/http/client_key.h"

#include <arpa/inet.h>

#include <cstring>

namespace platform::http {

std::string ClientKey(std::string_view address) {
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
  return std::string(out) + "/64";  // the zeroed half prints as "::"
}

}  // namespace platform::http
