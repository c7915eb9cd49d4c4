/*
 * Decodes percent escapes in one pass, copying whatever isn't a complete escape.
 */
#include "platform/http/text.h"

namespace platform::http {

std::string PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Both digits must lie inside s: "%41" becomes "A", while a final "%4" is copied unchanged.
    if (c == '%' && i + 2 < s.size()) {
      int hi = ascii::HexValue(s[i + 1]), lo = ascii::HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

}  // namespace platform::http
