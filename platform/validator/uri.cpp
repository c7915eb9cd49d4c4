#include "platform/validator/uri.h"

#include <boost/url/parse.hpp>
#include <string>

#include "platform/core/ascii.h"

namespace platform::validator {
namespace {

// No control characters and every "%" followed by two hex digits.
bool CleanBytes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '%') {
      if (i + 2 >= s.size() || !ascii::IsHexDigit(s[i + 1]) || !ascii::IsHexDigit(s[i + 2]))
        return false;
      i += 2;
    }
  }
  return true;
}

// Characters that may stand unescaped in a path or query.
bool PathChar(unsigned char c) {
  if (ascii::IsAlnum(static_cast<char>(c))) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':  // sub-delims
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '%':
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

// Escapes the bytes of a path or query that the strict grammar would refuse (blanks,
// non-ASCII, quotes and the like). Existing escapes are kept as they are.
std::string EscapeLoose(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (PathChar(c))
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
  return out;
}

// Length of a leading scheme followed by ":", or 0.
size_t SchemeLength(std::string_view s) {
  if (s.empty() || !ascii::IsAlpha(s[0])) return 0;
  size_t i = 1;
  while (i < s.size() && (ascii::IsAlnum(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  return i < s.size() && s[i] == ':' ? i : 0;
}

// The port of an authority, if any, is all digits. (The URL parser takes "host:port" too
// leniently, so the port is checked here; the rest of the authority is left to it.)
bool PortIsDigits(std::string_view authority) {
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    authority.remove_prefix(close + 1);
    if (authority.empty()) return true;
    if (authority[0] != ':') return false;
  }
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return true;
  for (char c : authority.substr(colon + 1))
    if (!ascii::IsDigit(c)) return false;
  return true;
}

}  // namespace

bool IsRequestURI(std::string_view s) {
  s = s.substr(0, s.find('#'));
  if (s.empty() || !CleanBytes(s)) return false;

  if (s[0] == '/') return boost::urls::parse_origin_form(EscapeLoose(s)).has_value();

  size_t scheme = SchemeLength(s);
  if (scheme == 0) return false;
  std::string target(s.substr(0, scheme + 1));
  std::string_view rest = s.substr(scheme + 1);
  if (rest.starts_with("//")) {
    // The authority runs to the first "/" or "?" and keeps the strict grammar.
    size_t end = rest.find_first_of("/?", 2);
    if (end == std::string_view::npos) end = rest.size();
    if (!PortIsDigits(rest.substr(2, end - 2))) return false;
    // Non-ASCII host names (пример.рф) are taken as escaped; nothing else is loosened.
    for (unsigned char c : rest.substr(0, end)) {
      if (c < 0x80)
        target += static_cast<char>(c);
      else
        AppendEscaped(target, c);
    }
    rest.remove_prefix(end);
  }
  target += EscapeLoose(rest);
  return boost::urls::parse_absolute_uri(target).has_value();
}

}  // namespace platform::validator
