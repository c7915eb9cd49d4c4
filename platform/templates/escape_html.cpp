// HTML text and attribute names.
#include "platform/templates/escape_html.h"

#include "platform/core/ascii.h"
#include "platform/templates/escape_parts.h"

namespace platform::templates {
namespace {

using detail::HtmlReplacement;

#if defined(__SSE2__)
int HtmlStops(__m128i b) {
  using detail::Eq;
  __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(Eq(b, '&'), Eq(b, '<')), _mm_or_si128(Eq(b, '>'), Eq(b, '"'))),
      _mm_or_si128(Eq(b, '\''), Eq(b, '\0')));
  return _mm_movemask_epi8(hit);
}
#endif

// The first position at or after i of a byte that HTML escapes, or the end.
size_t SkipPlainHtml(std::string_view s, size_t i) {
#if defined(__SSE2__)
  return detail::ScanTo<HtmlStops>(s, i);
#else
  while (i < s.size() && HtmlReplacement(s[i]) == nullptr) ++i;
  return i;
#endif
}

}  // namespace

void EscapeHtml(std::string& out, std::string_view s) {
  size_t start = 0;
  size_t i = SkipPlainHtml(s, 0);
  while (i < s.size()) {
    out.append(s.data() + start, i - start);
    out.append(HtmlReplacement(s[i]));
    start = ++i;
    i = SkipPlainHtml(s, i);
  }
  out.append(s.data() + start, s.size() - start);
}

namespace {

// SVG animations: the attribute they set, and the values they set it to.
bool IsAnimationName(std::string_view s) {
  using ascii::EqualsIgnoreCase;
  return EqualsIgnoreCase(s, "to") || EqualsIgnoreCase(s, "from") || EqualsIgnoreCase(s, "by") ||
         EqualsIgnoreCase(s, "values") || EqualsIgnoreCase(s, "attributename");
}

}  // namespace

namespace detail {

void EscapeAttrName(std::string& out, std::string_view s) {
  // An empty name would let the text after it, "=..." included, be read as attributes.
  bool plain = !s.empty();
  for (char c : s)
    if (!(ascii::IsAlnum(c) || c == '-' || c == '_')) plain = false;
  // Names that change what other attributes mean are no plain names either.
  if (plain && (AttrKindOf(s, Element::kScript) != Attr::kNone ||
                AttrKindOf(s, Element::kMeta) != Attr::kNone || IsAnimationName(s) ||
                ascii::EqualsIgnoreCase(s, "http-equiv") || ascii::EqualsIgnoreCase(s, "is")))
    plain = false;
  out.append(plain ? s : "blocked");
}

}  // namespace detail
}  // namespace platform::templates
