// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// What the decoder makes of the bits a padded last group leaves over: "YR=="
// and "YQ==" both carry the byte 'a', but only "YQ==" has those bits zero, as
// every encoder writes them.
enum class Base64Padding {
  kLenient,    // the left-over bits are ignored (a mail server's challenge)
  kCanonical,  // they must be zero (an Authorization header's credentials)
};

// Always padded to a multiple of four characters.
std::string Base64Encode(std::string_view bytes);

// Refuses, whichever the rule, a length that is not a multiple of four, a
// character outside the alphabet (blanks and line breaks included), and "="
// anywhere but as the last one or two characters. The error's text says the
// length or the offset of the first character that does not fit.
Result<std::string> Base64Decode(std::string_view text, Base64Padding padding);

}  // namespace platform
