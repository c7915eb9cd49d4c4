#include "platform/templates/char_refs.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/templates/char_refs_table.h"

namespace platform::templates {
namespace {

// The text of the reference named exactly name ("amp;" or legacy "amp"), or null.
const NamedCharRef* Lookup(std::string_view name) {
  auto refs = NamedCharRefs();
  auto it = std::lower_bound(refs.begin(), refs.end(), name,
                             [](const NamedCharRef& r, std::string_view n) { return r.name < n; });
  return it != refs.end() && it->name == name ? &*it : nullptr;
}

// A numeric reference's character: NUL, a surrogate or past U+10FFFF is U+FFFD.
void AppendUtf8(std::string& out, uint32_t cp) {
  utf8::Append(out, cp == 0 || cp > 0x10FFFF ? utf8::kReplacement : static_cast<char32_t>(cp));
}

// A numeric reference at s[i] == '&', s[i+1] == '#'; returns the position after it.
size_t Numeric(std::string_view s, size_t i, std::string& out) {
  size_t j = i + 2;
  bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  size_t digits = j;
  uint32_t cp = 0;
  for (; j < s.size() && (hex ? ascii::IsHexDigit(s[j]) : ascii::IsDigit(s[j])); ++j) {
    uint32_t d =
        hex ? static_cast<uint32_t>(ascii::HexValue(s[j])) : static_cast<uint32_t>(s[j] - '0');
    cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + d;
  }
  if (j == digits) {  // "&#" with no digits stays as it is
    out.push_back('&');
    return i + 1;
  }
  AppendUtf8(out, cp);
  if (j < s.size() && s[j] == ';') ++j;
  return j;
}

// A named reference at s[i] == '&'; returns the position after it. As browsers read it: the
// name with its ";", or else the longest legacy name that begins the letters, which in an
// attribute does not count before a letter, a digit or "=". An unknown name stays as it is.
size_t NamedRef(std::string_view s, size_t i, std::string& out) {
  size_t j = i + 1;
  while (j < s.size() && ascii::IsAlnum(s[j])) ++j;
  if (j < s.size() && s[j] == ';' && j > i + 1) {
    if (const NamedCharRef* r = Lookup(s.substr(i + 1, j - i))) {
      out.append(r->text);
      return j + 1;
    }
  }
  constexpr size_t kLongestLegacy = 6;  // "middot", "plusmn"
  for (size_t n = std::min(j - i - 1, kLongestLegacy); n >= 2; --n) {
    const NamedCharRef* r = Lookup(s.substr(i + 1, n));
    if (r == nullptr) continue;
    size_t after = i + 1 + n;
    if (after < s.size() && (ascii::IsAlnum(s[after]) || s[after] == '=')) break;
    out.append(r->text);
    return after;
  }
  out.push_back('&');
  return i + 1;
}

}  // namespace

bool DecodeAttrCharRefs(std::string_view s, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp + 1 < s.size() && s[amp + 1] == '#' ? Numeric(s, amp, out) : NamedRef(s, amp, out);
  }
  size_t amp = s.rfind('&');
  if (amp == std::string_view::npos) return false;
  size_t j = amp + 1;
  if (j < s.size() && s[j] == '#') ++j;
  if (j < s.size() && (s[j] == 'x' || s[j] == 'X')) ++j;
  while (j < s.size() && ascii::IsAlnum(s[j])) ++j;
  return j == s.size();
}

}  // namespace platform::templates
