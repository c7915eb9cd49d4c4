// What the escaper files share: the block-wise byte scan and the pieces each
// language gives the others. Internal to platform/templates.
#pragma once

#include <string>
#include <string_view>

#include "platform/templates/escape.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>
#endif

namespace platform::templates::detail {

inline constexpr char kHex[] = "0123456789ABCDEF";

// The character reference HTML text and quoted attribute values write for c,
// or null when c stays as it is.
inline const char* HtmlReplacement(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&#34;";
    case '\'':
      return "&#39;";
    case '\0':
      return "&#xfffd;";
    default:
      return nullptr;
  }
}

#if defined(__SSE2__)
inline __m128i Eq(__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); }

// The first position at or after i of a byte that stops(block) marks, or the end. Whole
// blocks of 16 are tested at once, and the last, short block is tested as well, either
// overlapping what was already seen or from a padded copy; the padding byte 'a' must stop
// none.
template <int (*stops)(__m128i)>
size_t ScanTo(std::string_view s, size_t i) {
  const size_t n = s.size();
  for (; i + 16 <= n; i += 16) {
    if (int m = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i))))
      return i + static_cast<size_t>(__builtin_ctz(m));
  }
  if (i >= n) return n;
  const auto rest = static_cast<int>(n - i);
  int m;
  if (n >= 16) {
    m = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + n - 16))) >> (16 - rest);
  } else {
    alignas(16) char buf[16];
    std::memset(buf, 'a', sizeof buf);
    std::memcpy(buf, s.data() + i, static_cast<size_t>(rest));
    m = stops(_mm_load_si128(reinterpret_cast<const __m128i*>(buf))) & ((1 << rest) - 1);
  }
  return m != 0 ? i + static_cast<size_t>(__builtin_ctz(m)) : n;
}
#endif

// escape_attr.cpp: s escaped for the attribute that d delimits.
void EscapeAttr(std::string& out, std::string_view s, Delim d);

// Writes what write(scratch) produces, escaped for the attribute that d delimits. write
// must not itself come back here.
template <class F>
void InAttr(std::string& out, Delim d, F&& write) {
  thread_local std::string scratch;
  scratch.clear();
  write(scratch);
  EscapeAttr(out, scratch, d);
}

// escape_html.cpp: an attribute name, or "blocked" when it is none or no plain one.
void EscapeAttrName(std::string& out, std::string_view s);

// escape_url.cpp: a URL text for mode m (one of the URL and srcset modes), in an attribute
// that d delimits.
void PrintUrl(std::string& out, std::string_view s, Escaper::Mode m, Delim d);

// escape_css.cpp: s when it is a harmless style value, else "blocked".
void EscapeCss(std::string& out, std::string_view s);

}  // namespace platform::templates::detail
