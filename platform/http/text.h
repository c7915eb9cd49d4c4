// Small text helpers shared by the server's parts.
#pragma once

#include <string>
#include <string_view>

namespace platform::http {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

inline std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The matching form of a path: ASCII lower case, trailing slashes removed.
inline std::string MatchForm(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return ToLower(path);
}

// Decodes %XX escapes (and '+' as a blank when plus_is_space). A malformed
// escape is kept as written.
std::string PercentDecode(std::string_view s, bool plus_is_space);

}  // namespace platform::http
