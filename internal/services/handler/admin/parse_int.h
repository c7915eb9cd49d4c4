#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/result.h"

namespace services::handler::admin {

// A signed decimal integer: an optional "+" or "-", then decimal digits, nothing
// else, within the range of a 64-bit integer.
platform::Result<int64_t> ParseInt(std::string_view s);

}  // namespace services::handler::admin
