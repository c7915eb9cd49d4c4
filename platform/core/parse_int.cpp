#include "platform/core/parse_int.h"

#include <charconv>
#include <string>

namespace platform {

Result<int64_t> ParseInt(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return Error("parsing \"" + std::string(s) + "\": invalid syntax");
  // from_chars takes a "-" but no "+": parse with the minus so that the lowest value fits.
  std::string_view text = negative ? s : digits;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    return Error("parsing \"" + std::string(s) + "\": value out of range");
  return v;
}

Result<uint64_t> ParseUnsigned(std::string_view s, uint64_t max) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
    return Error("parsing \"" + std::string(s) + "\": invalid syntax");
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v > max)
    return Error("parsing \"" + std::string(s) + "\": value out of range");
  return v;
}

}  // namespace platform
