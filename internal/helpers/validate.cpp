/*
 * Turns validation errors into a map of messages for the forms: each error is translated, its
 * first letter raised, and the text stored under the error's key. Letters are handled as Unicode
 * characters through ICU, since a Cyrillic letter takes more than one byte.
 */
#include "internal/helpers/validate.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace helpers {

std::string UpperFirst(std::string_view s) {
  if (s.empty()) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t end = 0;
  UChar32 c;
  // Moves `end` past the first character and sets a negative `c` when the bytes are malformed.
  U8_NEXT(bytes, end, len, c);
  if (c < 0) return std::string(s);
  // Maps one character to one character, so "ß" stays as it is instead of becoming "SS".
  UChar32 upper = u_toupper(c);
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buf, n, U8_MAX_LENGTH, upper, error);
  if (error) return std::string(s);
  std::string out(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  // The rest starts at `end`, not at `n`, because the upper-case letter may take a different
  // number of bytes.
  out.append(s.substr(static_cast<size_t>(end)));
  return out;
}

std::map<std::string, std::string> FormatValidateErrors(
    const platform::validator::ValidationErrors& errs,
    const platform::validator::Translator& trans) {
  std::map<std::string, std::string> out;
  for (const auto& e : errs) out.insert_or_assign(e.Key(), UpperFirst(trans.Translate(e)));
  return out;
}

}  // namespace helpers
