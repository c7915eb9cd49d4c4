#include "platform/log/escape.h"

#include <array>
#include <cstdint>

namespace platform::log {

namespace {

// Bytes kept as they are, per rule: printable ASCII but the backslash, and but the
// quote in a quoted field, and but the space in an unquoted one.
constexpr std::array<bool, 256> PlainTable(Escape rule) {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x7f; ++b) t[b] = b != '\\';
  if (rule != Escape::kMessage) t['"'] = false;
  if (rule == Escape::kField) t[' '] = false;
  return t;
}
constexpr auto kQuotedPlain = PlainTable(Escape::kQuoted);
constexpr auto kFieldPlain = PlainTable(Escape::kField);
constexpr auto kMessagePlain = PlainTable(Escape::kMessage);

const std::array<bool, 256>& Plain(Escape rule) {
  switch (rule) {
    case Escape::kQuoted:
      return kQuotedPlain;
    case Escape::kField:
      return kFieldPlain;
    case Escape::kMessage:
      break;
  }
  return kMessagePlain;
}

bool Continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i] that
// encodes no C1 control; 0 when there is none.
size_t Utf8Length(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = at(0);
  size_t n = b >= 0xc2 && b <= 0xdf   ? 2
             : b >= 0xe0 && b <= 0xef ? 3
             : b >= 0xf0 && b <= 0xf4 ? 4
                                      : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (!Continuation(at(k))) return 0;
  if (b == 0xc2 && at(1) < 0xa0) return 0;   // C1 controls
  if (b == 0xe0 && at(1) < 0xa0) return 0;   // overlong
  if (b == 0xed && at(1) >= 0xa0) return 0;  // surrogates
  if (b == 0xf0 && at(1) < 0x90) return 0;   // overlong
  if (b == 0xf4 && at(1) >= 0x90) return 0;  // past U+10FFFF
  return n;
}

void AppendByte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (b == '"' || b == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(b));
    return;
  }
  out.append("\\x");
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 0xf]);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s, Escape rule) {
  const auto& plain = Plain(rule);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    for (;;) {
      while (j < s.size() && plain[static_cast<unsigned char>(s[j])]) ++j;
      size_t n = j < s.size() && rule == Escape::kMessage ? Utf8Length(s, j) : 0;
      if (n == 0) break;
      j += n;
    }
    out.append(s.data() + i, j - i);
    if (j == s.size()) break;
    AppendByte(out, static_cast<unsigned char>(s[j]));
    i = j + 1;
  }
}

}  // namespace platform::log
