// Numbers from text, strictly: the whole text or nothing. Every integer and
// decimal read from a file, a form, a path, a column or a rule goes through
// these, so "12abc", " 12" or "" is refused the same way everywhere; each
// caller words its own error around the refusal when it needs to.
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

// An unsigned integer for counts, sizes, ports and the kernel's hexadecimal
// fields: one or more digits of `base` (10, or 16 with "a"-"f" in either case)
// and nothing else (no sign at all, no "0x"), at most max; leading zeros are
// allowed. The errors are ParseInt's.
Result<uint64_t> ParseUnsigned(std::string_view s, uint64_t max = UINT64_MAX, int base = 10);

// A decimal number with an optional fraction: an optional "+" or "-", one or
// more ASCII digits, then optionally "." and one or more digits; nothing else
// (no exponent, no "inf" or "nan", no blanks, no bare ".5" or "5."). Read the
// same in every locale. The errors are ParseInt's ("value out of range" for
// more digits than a double holds).
Result<double> ParseDecimal(std::string_view s);

}  // namespace platform
