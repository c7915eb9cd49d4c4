// ASCII character classes and case folding.
//
// The one home for tests such as "is this byte a letter" and for comparing
// names without regard to letter case. Unlike <cctype>, these functions take
// a plain char, never depend on the locale, and never have undefined
// behaviour for bytes above 0x7F (which they simply treat as no ASCII class):
// text in this system is UTF-8, and a byte of a multi-byte character must
// not be mistaken for a letter or folded into another byte.
//
//   if (ascii::IsAlpha(c)) ...
//   if (ascii::EqualsIgnoreCase(name, "script")) ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ascii {

// True for 'A'..'Z' and 'a'..'z'.
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for '0'..'9'.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for a letter or a digit.
constexpr bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }

// True for '0'..'9', 'a'..'f' and 'A'..'F'.
constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True for the white space of HTML: blank, tab, line feed, form feed and
// carriage return (not the vertical tab).
constexpr bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// True for the bytes 0x00..0x20 (control characters and the blank), which
// URL parsers strip from both ends of a URL.
constexpr bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The value of a hexadecimal digit, or -1 for any other byte.
constexpr int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 'A'..'Z' as 'a'..'z'; every other byte unchanged.
constexpr char ToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// 'a'..'z' as 'A'..'Z'; every other byte unchanged.
constexpr char ToUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// s with 'A'..'Z' as 'a'..'z'.
inline std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToLower(c);
  return r;
}

// True when a and b are equal once ASCII letters are folded to one case.
constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

// True when s begins with prefix, ASCII letters folded to one case.
constexpr bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace platform::ascii
