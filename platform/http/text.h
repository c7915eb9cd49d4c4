// Small text helpers shared by the server's parts: blanks, comma-separated
// header lists, the matching form of a path and percent-decoding. Letter case
// is folded by platform/core/ascii.h, as ASCII only (header names and tokens
// are ASCII; a byte above 0x7F is never folded).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/ascii.h"

namespace platform::http {

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The path of a request target: an absolute form's scheme and host, and the
// query, left off.
inline std::string_view TargetPath(std::string_view target) {
  if (target.starts_with("http://") || target.starts_with("https://")) {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  return target.substr(0, target.find('?'));
}

// The matching form of a path: ASCII lower case, trailing slashes removed.
inline std::string MatchForm(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return ascii::ToLower(path);
}

// Calls fn(entry) for each entry of a comma-separated header list (Vary,
// Connection, X-Forwarded-For), in order, with the blanks around it trimmed;
// empty entries (",," or a list of blanks) are skipped. Stops at the first
// entry for which fn returns true and returns true; false when none did.
template <class Fn>
bool AnyListEntry(std::string_view list, Fn&& fn) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = TrimBlanks(list.substr(0, comma));
    if (!entry.empty() && fn(entry)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// True when the comma-separated list holds token, letter case aside
// ("Keep-Alive, Upgrade" holds "keep-alive"). An empty token is never held.
inline bool HasListToken(std::string_view list, std::string_view token) {
  return AnyListEntry(list,
                      [token](std::string_view e) { return ascii::EqualsIgnoreCase(e, token); });
}

// Decodes %XX escapes (and '+' as a blank when plus_is_space). A malformed
// escape is kept as written.
std::string PercentDecode(std::string_view s, bool plus_is_space);

}  // namespace platform::http
