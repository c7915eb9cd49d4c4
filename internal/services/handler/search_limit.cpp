#include "internal/services/handler/search_limit.h"

#include <arpa/inet.h>

#include <cstring>

namespace services::handler {

std::string SearchLimit::Key(std::string_view client) {
  if (client.find(':') == std::string_view::npos) return std::string(client);
  std::string text(client);
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return text;
  std::memset(bytes + 8, 0, 8);
  char out[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, bytes, out, sizeof out) == nullptr) return text;
  return std::string(out) + "/64";
}

}  // namespace services::handler
