/*
 * Parses numbers strictly: the text is checked by hand first, and std::from_chars then computes
 * the value. So a misspelt number gives a syntax error and a well-formed one that does not fit
 * gives a range error, both quoting the input.
 */
#include "platform/core/parse_int.h"

#include <charconv>
#include <string>

namespace platform {
namespace {

Error Syntax(std::string_view s) {
  return Error("parsing \"" + std::string(s) + "\": invalid syntax");
}

Error Range(std::string_view s) {
  return Error("parsing \"" + std::string(s) + "\": value out of range");
}

// The sign's length: 1 for a leading "+" or "-", else 0.
size_t SignLength(std::string_view s) { return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0; }

bool AllDecimal(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<int64_t> ParseInt(std::string_view s) {
  const size_t sign = SignLength(s);
  // Also refuses empty text and a lone sign, so s[0] exists below.
  if (!AllDecimal(s.substr(sign))) return Syntax(s);
  // from_chars takes a "-" but no "+": parse with the minus so that the lowest value fits.
  std::string_view text = s[0] == '-' ? s : s.substr(sign);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return Range(s);
  return v;
}

// Takes no sign, so "+5" and "-1" are syntax errors, and neither is a "0x" prefix allowed in base
// 16. With max 255, "300" is a range error.
Result<uint64_t> ParseUnsigned(std::string_view s, uint64_t max, int base) {
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  std::string_view digits = base == 16 ? kDigits : kDigits.substr(0, 10);
  if (s.empty() || s.find_first_not_of(digits) != std::string_view::npos) return Syntax(s);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return Range(s);
  return v;
}

Result<double> ParseDecimal(std::string_view s) {
  const size_t sign = SignLength(s);
  std::string_view body = s.substr(sign);
  const size_t dot = body.find('.');
  // Without a dot, substr takes the whole body. Digits are required on both sides of a dot, so
  // ".5" and "5." are refused, as are exponents, "inf" and "nan".
  if (!AllDecimal(body.substr(0, dot))) return Syntax(s);
  if (dot != std::string_view::npos && !AllDecimal(body.substr(dot + 1))) return Syntax(s);
  std::string_view text = s[0] == '-' ? s : body;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A string of 400 nines passes the digit check but exceeds a double, and ends here.
  if (ec != std::errc() || end != text.data() + text.size()) return Range(s);
  return v;
}

}  // namespace platform
