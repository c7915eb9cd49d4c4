// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::smtp {

std::string Base64Encode(std::string_view bytes);
// Refuses characters outside the alphabet and a length or padding that does not fit.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace platform::smtp
