/*
 * Trims Unicode white space from a UTF-8 view, decoding one code point at a time at each end and
 * asking IsSpace about it.
 */
#include "internal/services/env/space.h"

#include "platform/core/utf8.h"

namespace services::env {

bool IsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view TrimSpace(std::string_view s) {
  namespace utf8 = platform::utf8;
  // Whole code points are dropped, so U+00A0 loses both its bytes.
  for (utf8::CodePoint cp = utf8::DecodeFirst(s); cp.size != 0 && IsSpace(cp.value);
       cp = utf8::DecodeFirst(s))
    s.remove_prefix(cp.size);
  for (utf8::CodePoint cp = utf8::DecodeLast(s); cp.size != 0 && IsSpace(cp.value);
       cp = utf8::DecodeLast(s))
    s.remove_suffix(cp.size);
  return s;
}

}  // namespace services::env
