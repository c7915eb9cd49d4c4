#pragma once

#include <string_view>

#include "platform/core/result.h"

namespace interfaces {

// Sends one plain-text mail; a sender that is off succeeds without sending.
class IMailer {
 public:
  virtual ~IMailer() = default;
  virtual platform::Status Send(std::string_view to, std::string_view subject,
                                std::string_view text) const = 0;
  // False for a sender that is off.
  virtual bool IsEnabled() const { return true; }
};

}  // namespace interfaces
