// Decimal integers from text, strictly: the whole text or nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// A signed decimal integer: an optional "+" or "-", then one or more ASCII
// digits, nothing else (no blanks, no second sign, no base prefix), within the
// range of int64_t; leading zeros are allowed. The error's text quotes the
// input and says "invalid syntax" or "value out of range".
Result<int64_t> ParseInt(std::string_view s);

// An unsigned decimal integer for counts, sizes and ports: one or more ASCII
// digits and nothing else (no sign at all), at most max; leading zeros are
// allowed. The errors are ParseInt's.
Result<uint64_t> ParseUnsigned(std::string_view s, uint64_t max = UINT64_MAX);

}  // namespace platform
