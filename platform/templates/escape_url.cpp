// URLs: a value at a URL's start must have no scheme or a harmless one; elsewhere the
// characters that URLs cannot hold are percent-encoded, and in a query everything but
// the unreserved characters.
#include <array>

#include "platform/core/ascii.h"
#include "platform/templates/escape_parts.h"

namespace platform::templates {
namespace {

using Mode = Escaper::Mode;

bool IsUnreserved(char c) {
  return ascii::IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

void PercentByte(std::string& out, char c) {
  auto b = static_cast<unsigned char>(c);
  out.push_back('%');
  out.push_back(detail::kHex[b >> 4]);
  out.push_back(detail::kHex[b & 15]);
}

#if defined(__SSE2__)
// Everything but the bytes a URL keeps: the printable ASCII characters less " % < > \ ^ `
// { | }, and in a quoted attribute less & and ' too.
template <bool kInAttr>
int UrlStops(__m128i b) {
  using detail::Eq;
  __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
  __m128i bad = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(Eq(b, '"'), Eq(b, '%')), _mm_or_si128(Eq(b, '<'), Eq(b, '>'))),
      _mm_or_si128(_mm_or_si128(Eq(b, '\\'), Eq(b, '^')),
                   _mm_or_si128(Eq(b, '`'), _mm_or_si128(Eq(b, '{'), Eq(b, '|')))));
  bad = _mm_or_si128(bad, Eq(b, '}'));
  if constexpr (kInAttr) bad = _mm_or_si128(bad, _mm_or_si128(Eq(b, '&'), Eq(b, '\'')));
  return (_mm_movemask_epi8(bad) | ~_mm_movemask_epi8(printable)) & 0xFFFF;
}
#else
bool IsUrlReserved(char c) {
  static constexpr std::string_view kReserved = "!#$&'()*+,/:;=?@[]";
  return kReserved.find(c) != std::string_view::npos;
}

// Bytes that a URL keeps as they are; in a quoted attribute, less & and ', which HTML
// reads there.
std::array<bool, 256> UrlKeepTable(bool in_attr) {
  std::array<bool, 256> t{};
  for (int c = 1; c < 256; ++c)
    t[c] = IsUnreserved(static_cast<char>(c)) || IsUrlReserved(static_cast<char>(c));
  if (in_attr) t['&'] = t['\''] = false;
  return t;
}
const std::array<bool, 256> kUrlKeep = UrlKeepTable(false);
const std::array<bool, 256> kUrlKeepInAttr = UrlKeepTable(true);
#endif

// Keeps URL characters and valid escapes, percent-encodes the rest. In a quoted attribute
// (kInAttr) & and ' are written as the character references that the attribute's own
// escaping would give them; nothing else that it escapes survives the URL step.
template <bool kInAttr>
void NormalizeUrl(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
#if defined(__SSE2__)
    size_t run = detail::ScanTo<UrlStops<kInAttr>>(s, i);
#else
    const auto& keep = kInAttr ? kUrlKeepInAttr : kUrlKeep;
    size_t run = i;
    while (run < s.size() && keep[static_cast<unsigned char>(s[run])]) ++run;
#endif
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) break;
    }
    char c = s[i];
    if (c == '%') {
      if (i + 2 < s.size() && ascii::IsHexDigit(s[i + 1]) && ascii::IsHexDigit(s[i + 2])) {
        out.push_back('%');
      } else {
        out.append("%25");
      }
    } else if (kInAttr && c == '&') {
      out.append("&amp;");
    } else if (kInAttr && c == '\'') {
      out.append("&#39;");
    } else {
      PercentByte(out, c);  // the run stopped here: no byte a URL keeps
    }
  }
}

// True when s has no scheme, or http, https or mailto. Browsers strip blanks and control
// characters around a URL and drop tabs and line ends inside it, so any such byte before
// the ":" makes the scheme unknown, and unknown is refused.
bool SafeScheme(std::string_view s) {
  size_t colon = s.find_first_of(":/?#");
  if (colon == std::string_view::npos || s[colon] != ':') return true;  // relative
  std::string_view scheme = s.substr(0, colon);
  return ascii::EqualsIgnoreCase(scheme, "http") || ascii::EqualsIgnoreCase(scheme, "https") ||
         ascii::EqualsIgnoreCase(scheme, "mailto");
}

bool SafeDescriptor(std::string_view s) {
  for (char c : s)
    if (!(ascii::IsAlnum(c) || c == '.')) return false;
  return true;
}

// Percent-encodes the bytes of `extra` in s, which is URL text already.
void EncodeAlso(std::string& out, std::string_view s, std::string_view extra) {
  for (char c : s) {
    if (extra.find(c) != std::string_view::npos) {
      PercentByte(out, c);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

void EscapeUrlQuery(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (IsUnreserved(c)) {
      out.push_back(c);
    } else if (c == '%' && i + 2 < s.size() && ascii::IsHexDigit(s[i + 1]) &&
               ascii::IsHexDigit(s[i + 2])) {
      out.push_back('%');
    } else {
      PercentByte(out, c);
    }
  }
}

namespace detail {

void PrintUrl(std::string& out, std::string_view s, Mode m, Delim d) {
  const bool quoted = d == Delim::kDouble || d == Delim::kSingle;
  if ((m == Mode::kUrlStart || m == Mode::kSrcsetUrl || m == Mode::kListUrl) && !SafeScheme(s)) {
    out.append("#blocked");
    return;
  }
  switch (m) {
    case Mode::kUrlStart:
    case Mode::kUrlPath:
      if (quoted) {
        NormalizeUrl<true>(out, s);
      } else if (d == Delim::kNone) {
        NormalizeUrl<false>(out, s);
      } else {
        InAttr(out, d, [&](std::string& o) { NormalizeUrl<false>(o, s); });
      }
      return;
    case Mode::kUrlQuery:
      // Unreserved characters and %XX escapes need no attribute escaping.
      EscapeUrlQuery(out, s);
      return;
    case Mode::kSrcsetDesc:
      out.append(SafeDescriptor(s) ? s : "blocked");
      return;
    default:
      break;
  }
  // A scheme that may still end, or a URL of a list: ":", "," or ";" and blanks are encoded
  // as well. The normalised text holds no blank, and no & or ' once in a quoted attribute.
  std::string url;
  if (quoted) {
    NormalizeUrl<true>(url, s);
  } else {
    NormalizeUrl<false>(url, s);
  }
  std::string_view extra = m == Mode::kUrlScheme                         ? ":"
                           : m == Mode::kListUrl || m == Mode::kListPath ? ";"
                                                                         : ",";
  if (quoted || d == Delim::kNone) {
    EncodeAlso(out, url, extra);
  } else {
    InAttr(out, d, [&](std::string& o) { EncodeAlso(o, url, extra); });
  }
}

}  // namespace detail
}  // namespace platform::templates
