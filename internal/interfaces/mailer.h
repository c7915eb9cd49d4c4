// The mail sender's interface, so that what mails (the error reports) does
// not depend on SMTP.
#pragma once

#include <string_view>

#include "platform/core/result.h"

namespace interfaces {

// Sends one plain-text mail; a sender that is off succeeds without sending.
class IMailer {
 public:
  virtual ~IMailer() = default;
  // Mails text under subject to one address. Ok once the SMTP server has
  // accepted the message (or at once for a sender that is off); an error
  // carries what failed (connection, TLS, authentication, a refused reply),
  // and nothing is retried or logged.
  virtual platform::Status Send(std::string_view to, std::string_view subject,
                                std::string_view text) const = 0;
  // False for a sender that is off.
  virtual bool IsEnabled() const { return true; }
};

}  // namespace interfaces
