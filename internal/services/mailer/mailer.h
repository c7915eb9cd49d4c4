// The mail sender: one plain-text mail per call over SMTP with the LOGIN mechanism.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/interfaces/env.h"
#include "internal/interfaces/mailer.h"

namespace services::mailer {

// A sender that is off has every text empty and succeeds without sending.
class mailer final : public interfaces::IMailer {
 public:
  mailer() = default;
  mailer(std::string host, std::string port, std::string user, std::string password);

  // Mails text to `to` from the SMTP user; the message is built as
  // "To", "From", "Subject", "Content-Type" header lines, an empty line and the text,
  // every line ending in CR LF, header values written as they are.
  platform::Status Send(std::string_view to, std::string_view subject,
                        std::string_view text) const override;
  bool IsEnabled() const override { return isEnabled; }

  const bool isEnabled = false;
  const std::string host, port, user, password;
};

// The message as Send hands it to the SMTP client.
std::string BuildMessage(std::string_view to, std::string_view from, std::string_view subject,
                         std::string_view text);

// Reads SMTP_HOST, SMTP_PORT, SMTP_USER and SMTP_PASSWORD, trimmed; mail is off when
// one of them is empty.
std::unique_ptr<interfaces::IMailer> Init(const interfaces::IEnv& env);

}  // namespace services::mailer
