// A pluggable SMTP authentication mechanism (RFC 4954).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace platform::smtp {

// What the client knows of the server when authentication starts.
struct ServerInfo {
  std::string name;               // the host name the client connected to
  bool tls = false;               // true once the connection is protected by TLS
  std::vector<std::string> auth;  // mechanisms the server offers
};

class Auth {
 public:
  virtual ~Auth() = default;
  // Chooses the mechanism and, optionally, the initial response; an error ends the send
  // before anything is sent for it.
  virtual Result<std::pair<std::string, std::optional<std::string>>> Start(
      const ServerInfo& server) = 0;
  // Answers one decoded server challenge. `more` is false once the server accepted the
  // authentication; the answer is then ignored. No answer ends the exchange.
  virtual Result<std::optional<std::string>> Next(std::string_view challenge, bool more) = 0;
};

}  // namespace platform::smtp
