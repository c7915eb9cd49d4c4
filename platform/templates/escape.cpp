#include "platform/templates/escape.h"

#include <array>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

constexpr char kHex[] = "0123456789ABCDEF";

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsUnreserved(char c) { return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// A table of replacements per byte; null where the byte stays.
using Table = std::array<const char*, 256>;

Table HtmlTable() {
  Table t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t[0] = "&#xfffd;";
  return t;
}

Table UnquotedTable() {
  Table t = HtmlTable();
  t['\t'] = "&#9;";
  t['\n'] = "&#10;";
  t['\f'] = "&#12;";
  t['\r'] = "&#13;";
  t[' '] = "&#32;";
  t['='] = "&#61;";
  t['`'] = "&#96;";
  return t;
}

const Table kHtml = HtmlTable();
const Table kUnquoted = UnquotedTable();

// Scanning for the bytes that need work: whole blocks of 16 are tested at once, and the
// last, short block is tested as well, either overlapping what was already seen or from a
// padded copy. stops(block) gives the mask of the block's bytes that stop the scan; the
// padding byte 'a' stops none.
#if defined(__SSE2__)
inline __m128i Eq(__m128i b, char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); }

int HtmlStops(__m128i b) {
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(Eq(b, '&'), Eq(b, '<')),
                                          _mm_or_si128(Eq(b, '>'), Eq(b, '"'))),
                             _mm_or_si128(Eq(b, '\''), Eq(b, '\0')));
  return _mm_movemask_epi8(hit);
}

// Everything but the bytes a URL keeps: the printable ASCII characters less " % < > \ ^ `
// { | }, and in a quoted attribute less & and ' too.
template <bool kInAttr>
int UrlStops(__m128i b) {
  __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(0x20)),
                                    _mm_cmplt_epi8(b, _mm_set1_epi8(0x7F)));
  __m128i bad = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(Eq(b, '"'), Eq(b, '%')), _mm_or_si128(Eq(b, '<'), Eq(b, '>'))),
      _mm_or_si128(_mm_or_si128(Eq(b, '\\'), Eq(b, '^')),
                   _mm_or_si128(Eq(b, '`'), _mm_or_si128(Eq(b, '{'), Eq(b, '|')))));
  bad = _mm_or_si128(bad, Eq(b, '}'));
  if constexpr (kInAttr) bad = _mm_or_si128(bad, _mm_or_si128(Eq(b, '&'), Eq(b, '\'')));
  return (_mm_movemask_epi8(bad) | ~_mm_movemask_epi8(printable)) & 0xFFFF;
}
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
    m = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + n - 16))) >>
        (16 - rest);
  } else {
    alignas(16) char buf[16];
    std::memset(buf, 'a', sizeof buf);
    std::memcpy(buf, s.data() + i, static_cast<size_t>(rest));
    m = stops(_mm_load_si128(reinterpret_cast<const __m128i*>(buf))) & ((1 << rest) - 1);
  }
  return m != 0 ? i + static_cast<size_t>(__builtin_ctz(m)) : n;
}

#endif

// The first position at or after i of a byte that HTML escapes, or the end.
size_t SkipPlainHtml(std::string_view s, size_t i) {
#if defined(__SSE2__)
  return ScanTo<HtmlStops>(s, i);
#else
  while (i < s.size() && kHtml[static_cast<unsigned char>(s[i])] == nullptr) ++i;
  return i;
#endif
}

void EscapeHtmlText(std::string& out, std::string_view s) {
  size_t start = 0;
  size_t i = SkipPlainHtml(s, 0);
  while (i < s.size()) {
    out.append(s.data() + start, i - start);
    out.append(kHtml[static_cast<unsigned char>(s[i])]);
    start = ++i;
    i = SkipPlainHtml(s, i);
  }
  out.append(s.data() + start, s.size() - start);
}

void Replace(std::string& out, std::string_view s, const Table& t) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* r = t[static_cast<unsigned char>(s[i])];
    if (r == nullptr) continue;
    out.append(s.data() + start, i - start);
    out.append(r);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

void EscapeAttr(std::string& out, std::string_view s, Delim d) {
  if (d == Delim::kSpace) {
    Replace(out, s, kUnquoted);
  } else {
    EscapeHtmlText(out, s);
  }
}

// Writes what write(scratch) produces, escaped for the attribute that d delimits. write
// must not itself come back here.
template <class F>
void InAttr(std::string& out, Delim d, F&& write) {
  thread_local std::string scratch;
  scratch.clear();
  write(scratch);
  EscapeAttr(out, scratch, d);
}

void PercentByte(std::string& out, char c) {
  auto b = static_cast<unsigned char>(c);
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

#if !defined(__SSE2__)
bool IsUrlReserved(char c) {
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

// Bytes that a URL keeps as they are; in a quoted attribute, less & and ', which HTML
// reads there.
std::array<bool, 256> UrlKeepTable(bool in_attr) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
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
    size_t run = ScanTo<UrlStops<kInAttr>>(s, i);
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
      if (i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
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

bool SafeScheme(std::string_view s) {
  size_t colon = s.find_first_of(":/?#");
  if (colon == std::string_view::npos || s[colon] != ':') return true;  // relative
  std::string scheme;
  for (char c : s.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(c)));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool SafeCss(std::string_view s) {
  for (char c : s) {
    if (!(IsAlnum(c) || c == ' ' || c == '#' || c == '%' || c == ',' || c == '.' || c == '-' ||
          c == '_'))
      return false;
  }
  return true;
}

bool SafeAttrName(std::string_view s) {
  for (char c : s)
    if (!(IsAlnum(c) || c == '-' || c == '_')) return false;
  return AttrKindOf(s) == Attr::kNone;
}

// Calls f with the plain text of v, without copying texts.
template <class F>
void WithText(const Value& v, F&& f) {
  switch (v.kind()) {
    case Kind::kText:
    case Kind::kHtml:
      f(v.text());
      return;
    case Kind::kNil:
      f(std::string_view());
      return;
    case Kind::kBool:
      f(v.as_bool() ? std::string_view("true") : std::string_view("false"));
      return;
    case Kind::kInt: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      f(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
      return;
    }
    default: {
      std::string s;
      AppendText(s, v);
      f(std::string_view(s));
      return;
    }
  }
}

// The first step of printing a text in a URL, a script or a style.
void PrintPrimaryText(std::string& out, std::string_view s, Escaper::Mode m) {
  using M = Escaper::Mode;
  switch (m) {
    case M::kUrlStart:
      if (SafeScheme(s)) {
        NormalizeUrl<false>(out, s);
      } else {
        out.append("#blocked");
      }
      return;
    case M::kUrlPath:
      NormalizeUrl<false>(out, s);
      return;
    case M::kUrlQuery:
      EscapeUrlQuery(out, s);
      return;
    case M::kJsValue:
      out.push_back('"');
      EscapeJsString(out, s, false);
      out.push_back('"');
      return;
    case M::kJsString:
    case M::kJsTmpl:
      EscapeJsString(out, s, m == M::kJsTmpl);
      return;
    case M::kCss:
      out.append(SafeCss(s) ? s : "blocked");
      return;
    default:
      return;
  }
}

void AppendJsonKey(std::string& out, std::string_view k) {
  out.push_back('"');
  EscapeJsString(out, k, false);
  out.append("\":");
}

}  // namespace

Escaper EscaperFor(HtmlContext c) {
  using M = Escaper::Mode;
  Escaper e;
  e.delim = c.delim;
  switch (c.state) {
    case State::kText:
      e.mode = M::kHtml;
      break;
    case State::kRcdata:
      e.mode = M::kRcdata;
      break;
    case State::kTag:
    case State::kAttrName:
    case State::kAfterName:
      e.mode = M::kAttrName;
      break;
    case State::kBeforeValue:
      e.delim = Delim::kSpace;
      e.mode = c.attr == Attr::kUrl      ? M::kUrlStart
               : c.attr == Attr::kScript ? M::kJsValue
               : c.attr == Attr::kStyle  ? M::kCss
                                         : M::kAttr;
      break;
    case State::kAttr:
      e.mode = c.attr != Attr::kUrl       ? M::kAttr
               : c.url == UrlPart::kStart ? M::kUrlStart
               : c.url == UrlPart::kQuery ? M::kUrlQuery
                                          : M::kUrlPath;
      break;
    case State::kJs:
      e.mode = M::kJsValue;
      break;
    case State::kJsDq:
    case State::kJsSq:
      e.mode = M::kJsString;
      break;
    case State::kJsTmpl:
      e.mode = M::kJsTmpl;
      break;
    case State::kCss:
      e.mode = M::kCss;
      break;
    case State::kJsLineCmt:
    case State::kJsBlockCmt:
    case State::kHtmlCmt:
      e.mode = M::kDrop;
      break;
  }
  return e;
}

void PrintText(std::string& out, std::string_view s, Escaper e) {
  using M = Escaper::Mode;
  switch (e.mode) {
    case M::kHtml:
    case M::kRcdata:
      EscapeHtmlText(out, s);
      return;
    case M::kAttr:
      EscapeAttr(out, s, e.delim);
      return;
    case M::kAttrName:
      out.append(SafeAttrName(s) ? s : "blocked");
      return;
    case M::kDrop:
      return;
    case M::kUrlStart:
    case M::kUrlPath:
      if (e.delim == Delim::kDouble || e.delim == Delim::kSingle) {
        if (e.mode == M::kUrlStart && !SafeScheme(s)) {
          out.append("#blocked");
        } else {
          NormalizeUrl<true>(out, s);
        }
        return;
      }
      break;
    case M::kUrlQuery:
      // Unreserved characters and %XX escapes need no attribute escaping.
      EscapeUrlQuery(out, s);
      return;
    default:
      break;
  }
  if (e.delim == Delim::kNone) {
    PrintPrimaryText(out, s, e.mode);
    return;
  }
  // Inside an attribute: the attribute's escaping applies to what the first step gives.
  InAttr(out, e.delim, [&](std::string& o) { PrintPrimaryText(o, s, e.mode); });
}

void Print(std::string& out, const Value& v, Escaper e) {
  using M = Escaper::Mode;
  if (v.kind() == Kind::kText) {
    PrintText(out, v.text(), e);
    return;
  }
  if (e.mode == M::kHtml && v.kind() == Kind::kHtml) {
    out.append(v.text());
    return;
  }
  if (e.mode == M::kJsValue) {
    // A script expression takes every kind as its own literal.
    if (e.delim == Delim::kNone) {
      AppendJsValue(out, v);
      return;
    }
    InAttr(out, e.delim, [&](std::string& o) { AppendJsValue(o, v); });
    return;
  }
  WithText(v, [&](std::string_view s) { PrintText(out, s, e); });
}

void EscapeHtml(std::string& out, std::string_view s) { EscapeHtmlText(out, s); }

void EscapeUnquotedAttr(std::string& out, std::string_view s) { Replace(out, s, kUnquoted); }

void EscapeUrlQuery(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (IsUnreserved(c)) {
      out.push_back(c);
    } else if (c == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
      out.push_back('%');
    } else {
      PercentByte(out, c);
    }
  }
}

void EscapeJsString(std::string& out, std::string_view s, bool in_template) {
  auto u = [&](unsigned code) {
    out.append("\\u");
    out.push_back(kHex[(code >> 12) & 15]);
    out.push_back(kHex[(code >> 8) & 15]);
    out.push_back(kHex[(code >> 4) & 15]);
    out.push_back(kHex[code & 15]);
  };
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    bool esc = c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '\\' ||
               c == '`' || c == 0x7f || (in_template && c == '$');
    unsigned code = c;
    size_t len = 1;
    if (!esc && c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      esc = true;
      code = static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029;
      len = 3;
    }
    if (!esc) continue;
    out.append(s.data() + start, i - start);
    u(code);
    i += len - 1;
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

void AppendJsValue(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::kNil:
      out.append("null");
      return;
    case Kind::kBool:
    case Kind::kInt:
      AppendText(out, v);
      return;
    case Kind::kText:
    case Kind::kHtml:
      out.push_back('"');
      EscapeJsString(out, v.text(), false);
      out.push_back('"');
      return;
    case Kind::kList: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v.list()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsValue(out, e);
      }
      out.push_back(']');
      return;
    }
    case Kind::kMap: {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : v.map()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonKey(out, k);
        AppendJsValue(out, e);
      }
      out.push_back('}');
      return;
    }
    case Kind::kRecord: {
      const auto& t = v.record_type();
      out.push_back('{');
      for (size_t i = 0; i < t.field_count; ++i) {
        if (i > 0) out.push_back(',');
        AppendJsonKey(out, t.names[i]);
        AppendJsValue(out, t.get(v.record(), i));
      }
      out.push_back('}');
      return;
    }
  }
}

void AppendText(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::kNil:
      return;
    case Kind::kBool:
      out.append(v.as_bool() ? "true" : "false");
      return;
    case Kind::kInt: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, r.ptr);
      return;
    }
    case Kind::kText:
    case Kind::kHtml:
      out.append(v.text());
      return;
    case Kind::kList: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v.list()) {
        if (!first) out.push_back(' ');
        first = false;
        AppendText(out, e);
      }
      out.push_back(']');
      return;
    }
    case Kind::kMap: {
      out.append("map[");
      bool first = true;
      for (const auto& [k, e] : v.map()) {
        if (!first) out.push_back(' ');
        first = false;
        out.append(k);
        out.push_back(':');
        AppendText(out, e);
      }
      out.push_back(']');
      return;
    }
    case Kind::kRecord: {
      const auto& t = v.record_type();
      out.push_back('{');
      for (size_t i = 0; i < t.field_count; ++i) {
        if (i > 0) out.push_back(' ');
        AppendText(out, t.get(v.record(), i));
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace platform::templates
