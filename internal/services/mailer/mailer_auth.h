// The LOGIN mechanism of the mail sender.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/smtp/auth.h"

namespace services::mailer {

// The state of one LOGIN exchange.
class mailerAuth final : public platform::smtp::Auth {
 public:
  mailerAuth(std::string username, std::string password)
      : username(std::move(username)), password(std::move(password)) {}

  // "LOGIN" with no initial response; refused unless the connection is under TLS or the
  // server is "localhost" or a loopback address, so no credential leaves otherwise.
  platform::Result<std::pair<std::string, std::optional<std::string>>> Start(
      const platform::smtp::ServerInfo& server) override;
  // Answers "Username:" with the user name and "Password:" with the password (blanks
  // around, the final ":" and letter case do not matter); any other challenge fails.
  platform::Result<std::optional<std::string>> Next(std::string_view challenge, bool more) override;

  const std::string username, password;
};

std::unique_ptr<mailerAuth> GetMailerAuth(std::string_view username, std::string_view password);

// True for "localhost" and for addresses in 127.0.0.0/8 or ::1 (also IPv4-mapped).
bool IsLocalHost(std::string_view host);

}  // namespace services::mailer
