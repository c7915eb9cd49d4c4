/*
 * Decodes the input one code point at a time and copies, drops or replaces each.
 */
#include "platform/xml/text.h"

#include <cstdint>

#include "platform/core/utf8.h"

namespace platform::xml {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool Allowed(uint32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string XmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const utf8::CodePoint cp = utf8::DecodeFirst(s);
    size_t n = cp.size;
    if (n == 0) {
      out += kReplacement;
      // Skipping a single byte keeps the loop moving and retries decoding at the next, so C0 AF
      // gives two replacements.
      n = 1;
    } else if (Allowed(cp.value)) {
      out.append(s.data(), n);
    }
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace platform::xml
