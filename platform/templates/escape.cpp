#include "platform/templates/escape.h"

#include <array>
#include <charconv>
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

// The first position at or after i where text may need escaping for HTML:
// whole blocks without any of & < > " ' and NUL are skipped at once.
size_t SkipPlainHtml(std::string_view s, size_t i) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''), nul = _mm_setzero_si128();
  for (; i + 16 <= s.size(); i += 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, lt)),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, gt), _mm_cmpeq_epi8(b, dq))),
                     _mm_or_si128(_mm_cmpeq_epi8(b, sq), _mm_cmpeq_epi8(b, nul)));
    if (int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  return i;
}

void Replace(std::string& out, std::string_view s, const Table& t) {
  size_t start = 0;
  size_t i = &t == &kHtml ? SkipPlainHtml(s, 0) : 0;
  while (i < s.size()) {
    const char* r = t[static_cast<unsigned char>(s[i])];
    if (r == nullptr) {
      ++i;
      continue;
    }
    out.append(s.data() + start, i - start);
    out.append(r);
    start = ++i;
    if (&t == &kHtml) i = SkipPlainHtml(s, i);
  }
  out.append(s.data() + start, s.size() - start);
}

void EscapeAttr(std::string& out, std::string_view s, Delim d) {
  Replace(out, s, d == Delim::kSpace ? kUnquoted : kHtml);
}

void PercentByte(std::string& out, char c) {
  auto b = static_cast<unsigned char>(c);
  out.push_back('%');
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

// Bytes that a URL keeps as they are.
std::array<bool, 256> UrlKeepTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = IsUnreserved(static_cast<char>(c)) || IsUrlReserved(static_cast<char>(c));
  return t;
}
const std::array<bool, 256> kUrlKeep = UrlKeepTable();

// Keeps URL characters and valid escapes, percent-encodes the rest.
void NormalizeUrl(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t run = i;
    while (run < s.size() && kUrlKeep[static_cast<unsigned char>(s[run])]) ++run;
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
    } else if (IsUnreserved(c) || IsUrlReserved(c)) {
      out.push_back(c);
    } else {
      PercentByte(out, c);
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

void PrintPrimary(std::string& out, const Value& v, Escaper::Mode m) {
  using M = Escaper::Mode;
  switch (m) {
    case M::kUrlStart:
      WithText(v, [&](std::string_view s) {
        if (SafeScheme(s)) {
          NormalizeUrl(out, s);
        } else {
          out.append("#blocked");
        }
      });
      return;
    case M::kUrlPath:
      WithText(v, [&](std::string_view s) { NormalizeUrl(out, s); });
      return;
    case M::kUrlQuery:
      WithText(v, [&](std::string_view s) { EscapeUrlQuery(out, s); });
      return;
    case M::kJsValue:
      AppendJsValue(out, v);
      return;
    case M::kJsString:
    case M::kJsTmpl:
      WithText(v, [&](std::string_view s) { EscapeJsString(out, s, m == M::kJsTmpl); });
      return;
    case M::kCss:
      WithText(v, [&](std::string_view s) { out.append(SafeCss(s) ? s : "blocked"); });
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

void Print(std::string& out, const Value& v, Escaper e) {
  using M = Escaper::Mode;
  switch (e.mode) {
    case M::kHtml:
      if (v.kind() == Kind::kHtml) {
        out.append(v.text());
      } else {
        WithText(v, [&](std::string_view s) { Replace(out, s, kHtml); });
      }
      return;
    case M::kRcdata:
      WithText(v, [&](std::string_view s) { Replace(out, s, kHtml); });
      return;
    case M::kAttr:
      WithText(v, [&](std::string_view s) { EscapeAttr(out, s, e.delim); });
      return;
    case M::kAttrName:
      WithText(v, [&](std::string_view s) { out.append(SafeAttrName(s) ? s : "blocked"); });
      return;
    case M::kDrop:
      return;
    default:
      break;
  }
  if (e.delim == Delim::kNone) {
    PrintPrimary(out, v, e.mode);
    return;
  }
  // Inside an attribute: the attribute's escaping applies to what the first step gives.
  thread_local std::string scratch;
  scratch.clear();
  PrintPrimary(scratch, v, e.mode);
  EscapeAttr(out, scratch, e.delim);
}

void EscapeHtml(std::string& out, std::string_view s) { Replace(out, s, kHtml); }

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
        AppendJsonKey(out, t.field_name(i));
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
