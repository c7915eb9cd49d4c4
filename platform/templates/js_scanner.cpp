#include "platform/templates/js_scanner.h"

#include <array>

#include "platform/core/ascii.h"

namespace platform::templates {
namespace {

bool IsWordByte(char ch) {
  return ascii::IsAlnum(ch) || ch == '_' || ch == '$' || static_cast<unsigned char>(ch) >= 0x80;
}

// U+2028 and U+2029 end a line as \n does.
size_t LineTerminatorAt(std::string_view s, size_t i) {
  if (s[i] == '\n' || s[i] == '\r') return 1;
  if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size() &&
      (s[i + 2] == '\xA8' || s[i + 2] == '\xA9'))
    return 3;
  return 0;
}

// The length of the white space other than ASCII that starts at s[i] (no-break space,
// the byte order mark, the spaces of U+1680, U+2000..U+200A, U+202F, U+205F, U+3000), or 0.
size_t UnicodeSpaceAt(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  const unsigned b0 = at(0), b1 = at(1), b2 = at(2);
  if (b0 == 0xC2 && b1 == 0xA0) return 2;
  if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return 3;
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;
  if (b0 == 0xE2 && b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)) return 3;
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;
  return 0;
}

// Keywords after which a "/" starts a regular expression.
bool PrecedesRegexp(std::string_view word) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "break",      "case",   "continue", "delete", "do",     "else", "finally", "in",
      "instanceof", "return", "throw",    "try",    "typeof", "void", "yield",   "await"};
  for (auto w : kWords)
    if (word == w) return true;
  return word == "new" || word == "of";
}

// True when the token before s[i] is ".": a name there is a property (a.return / 2).
bool AfterDot(std::string_view s, size_t i) {
  while (i > 0 && ascii::IsHtmlSpace(s[i - 1])) --i;
  return i > 0 && s[i - 1] == '.';
}

HtmlContext Fail(HtmlContext c, Problem p) {
  c.state = State::kError;
  c.problem = p;
  return c;
}

// One step in an expression: consumes what starts at i and returns the next position.
size_t Expression(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  const char next = i + 1 < s.size() ? s[i + 1] : '\0';
  if (ascii::IsHtmlSpace(ch) || ch == '\v') return i + 1;
  if (size_t n = LineTerminatorAt(s, i); n != 0) return i + n;
  if (size_t n = UnicodeSpaceAt(s, i); n != 0) return i + n;
  if (IsWordByte(ch)) {
    size_t e = i + 1;
    bool number = ascii::IsDigit(ch);
    while (e < s.size() && (IsWordByte(s[e]) || (number && s[e] == '.')) &&
           UnicodeSpaceAt(s, e) == 0 && LineTerminatorAt(s, e) == 0)
      ++e;
    std::string_view word = s.substr(i, e - i);
    c.slash = PrecedesRegexp(word) && !AfterDot(s, i) ? JsSlash::kRegexp : JsSlash::kDiv;
    c.after_keyword = word == "if" || word == "while" || word == "for" || word == "with";
    return e;
  }
  const bool after_keyword = c.after_keyword;
  c.after_keyword = false;
  switch (ch) {
    case '"':
      c.state = State::kJsDq;
      return i + 1;
    case '\'':
      c.state = State::kJsSq;
      return i + 1;
    case '`':
      if (c.substitution != 0) {
        c = Fail(c, Problem::kNestedTemplateLiteral);
        return s.size();
      }
      c.state = State::kJsTmpl;
      return i + 1;
    case '/':
      if (next == '/') {
        c.state = State::kJsLineCmt;
        return i + 2;
      }
      if (next == '*') {
        c.state = State::kJsBlockCmt;
        return i + 2;
      }
      if (c.slash == JsSlash::kUnknown) {
        c = Fail(c, Problem::kAmbiguousSlash);
        return s.size();
      }
      if (c.slash == JsSlash::kRegexp) {
        c.state = State::kJsRegexp;
        c.flags &= ~kRegexpClass;
      }
      c.slash = JsSlash::kRegexp;  // after a division comes an operand
      return i + 1;
    case '(':
      if (c.parens < 8) {
        const auto bit = static_cast<uint8_t>(1u << c.parens);
        c.paren_keywords =
            static_cast<uint8_t>(after_keyword ? c.paren_keywords | bit : c.paren_keywords & ~bit);
      }
      if (c.parens < 15) ++c.parens;
      c.slash = JsSlash::kRegexp;
      return i + 1;
    case ')':
      // if (x) /re/ begins a statement; (a + b) / 2 divides.
      c.slash = JsSlash::kDiv;
      if (c.parens > 0) {
        --c.parens;
        if (c.parens < 8) {
          if ((c.paren_keywords >> c.parens & 1) != 0) c.slash = JsSlash::kRegexp;
          c.paren_keywords = static_cast<uint8_t>(c.paren_keywords & ~(1u << c.parens));
        }
      }
      return i + 1;
    case ']':
      c.slash = JsSlash::kDiv;
      return i + 1;
    case '{':
      if (c.substitution != 0) {
        if (c.braces == 255) {
          c = Fail(c, Problem::kDeepBraces);
          return s.size();
        }
        ++c.braces;
      }
      c.slash = JsSlash::kRegexp;
      return i + 1;
    case '}':
      c.slash = JsSlash::kRegexp;
      if (c.substitution != 0) {
        if (c.braces == 0) {
          c.substitution = 0;
          c.state = State::kJsTmpl;
        } else {
          --c.braces;
        }
      }
      return i + 1;
    case '+':
    case '-': {
      // x++ / 2 divides, x + /re/ does not: an even run of the sign is ++ or --.
      size_t e = i;
      while (e < s.size() && s[e] == ch) ++e;
      c.slash = (e - i) % 2 == 1 ? JsSlash::kRegexp : JsSlash::kDiv;
      return e;
    }
    default:
      c.slash = JsSlash::kRegexp;
      return i + 1;
  }
}

size_t InString(HtmlContext& c, std::string_view s, size_t i, char quote) {
  const char ch = s[i];
  if (ch == '\\') return i + 2;
  if (ch == quote) {
    c.state = State::kJs;
    c.slash = JsSlash::kDiv;
    return i + 1;
  }
  if (size_t n = LineTerminatorAt(s, i); n != 0 && ch != '\xE2') {
    c.state = State::kJs;  // an unterminated string ends with its line (and the script fails)
    return i + n;
  }
  return i + 1;
}

size_t InTemplate(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (ch == '\\') return i + 2;
  if (ch == '`') {
    c.state = State::kJs;
    c.slash = JsSlash::kDiv;
    return i + 1;
  }
  if (ch == '$' && i + 1 < s.size() && s[i + 1] == '{') {
    c.state = State::kJs;
    c.substitution = 1;
    c.braces = 0;
    c.slash = JsSlash::kRegexp;
    return i + 2;
  }
  return i + 1;
}

size_t InRegexp(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (ch == '\\') return i + 2;
  if (ch == '[') {
    c.flags |= kRegexpClass;
  } else if (ch == ']') {
    c.flags &= ~kRegexpClass;
  } else if (ch == '/' && (c.flags & kRegexpClass) == 0) {
    c.state = State::kJs;
    c.slash = JsSlash::kDiv;  // flags follow as a name, then an operator
  } else if (size_t n = LineTerminatorAt(s, i); n != 0) {
    c.state = State::kJs;
    c.flags &= ~kRegexpClass;
    return i + n;
  }
  return i + 1;
}

size_t InLineComment(HtmlContext& c, std::string_view s, size_t i) {
  if (size_t n = LineTerminatorAt(s, i); n != 0) {
    c.state = State::kJs;
    return i + n;
  }
  return i + 1;
}

size_t InBlockComment(HtmlContext& c, std::string_view s, size_t i) {
  size_t end = s.find("*/", i);
  if (end == std::string_view::npos) return s.size();
  c.state = State::kJs;
  return end + 2;
}

}  // namespace

HtmlContext AdvanceJs(HtmlContext c, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    switch (c.state) {
      case State::kJs:
        i = Expression(c, s, i);
        break;
      case State::kJsDq:
        i = InString(c, s, i, '"');
        break;
      case State::kJsSq:
        i = InString(c, s, i, '\'');
        break;
      case State::kJsTmpl:
        i = InTemplate(c, s, i);
        break;
      case State::kJsRegexp:
        i = InRegexp(c, s, i);
        break;
      case State::kJsLineCmt:
        i = InLineComment(c, s, i);
        break;
      case State::kJsBlockCmt:
        i = InBlockComment(c, s, i);
        break;
      default:
        return c;  // kError
    }
  }
  return c;
}

}  // namespace platform::templates
