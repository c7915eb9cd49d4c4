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

HtmlContext Fail(HtmlContext c, Problem p) {
  c.state = State::kError;
  c.problem = p;
  return c;
}

// Template literals nest up to this depth of ${...}; each level counts its open "{" in four
// bits of HtmlContext::braces.
constexpr uint8_t kMaxTemplateDepth = 4;
uint16_t BraceUnit(const HtmlContext& c) {
  return static_cast<uint16_t>(1u << (4 * (c.substitution - 1)));
}
unsigned Braces(const HtmlContext& c) { return (c.braces >> (4 * (c.substitution - 1))) & 15u; }

// The length of the escape "\..." at s[i]: a line end, CR LF included, counts as one
// character (regexp: the line end is not taken, it ends the expression). 0 when s ends
// before the escape does, which the text after must finish.
size_t EscapeAt(std::string_view s, size_t i, bool regexp) {
  if (i + 1 >= s.size()) return 0;
  size_t n = LineTerminatorAt(s, i + 1);
  if (n == 0) return 2;
  if (regexp) return 1;
  if (s[i + 1] == '\r') {
    if (i + 2 >= s.size()) return 0;  // a \n may follow in the text after
    if (s[i + 2] == '\n') return 3;
  }
  return 1 + n;
}

// A "\" that ended the text before escapes what this text begins with.
size_t FinishEscape(HtmlContext& c, std::string_view s) {
  c.flags &= ~kBackslashPending;
  if (s.empty()) return 0;
  if (c.state == State::kJsRegexp && LineTerminatorAt(s, 0) != 0) return 0;
  if (s[0] == '\n') return 1;  // after "\\\r" or "\\"
  size_t n = LineTerminatorAt(s, 0);
  return n != 0 ? n : 1;
}

// The length of a comment that begins at s[i] in an expression (//, /*, <!-- and, at the
// start of a line, -->), or 0; sets c's state to the comment's.
size_t CommentAt(HtmlContext& c, std::string_view s, size_t i) {
  std::string_view rest = s.substr(i);
  if ((c.flags & kLineStartUnknown) != 0 && rest.starts_with("-->")) {
    c = Fail(c, Problem::kAmbiguousLineStart);
    return s.size() - i;
  }
  if (rest.starts_with("//") || rest.starts_with("<!--") ||
      ((c.flags & kLineStart) != 0 && rest.starts_with("-->"))) {
    c.state = State::kJsLineCmt;
    return rest[0] == '/' ? 2 : rest[0] == '<' ? 4 : 3;
  }
  if (rest.starts_with("/*")) {
    c.state = State::kJsBlockCmt;
    return 2;
  }
  return 0;
}

// Blanks, line ends and comments: they change nothing about what comes next but whether a
// line began. Returns the position after them, or i.
size_t Blank(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (ch == '\n' || ch == '\r') {
    c.flags = (c.flags | kLineStart) & ~kLineStartUnknown;
    return i + 1;
  }
  if (ascii::IsHtmlSpace(ch) || ch == '\v') return i + 1;
  if (size_t n = LineTerminatorAt(s, i); n != 0) {
    c.flags = (c.flags | kLineStart) & ~kLineStartUnknown;
    return i + n;
  }
  if (size_t n = UnicodeSpaceAt(s, i); n != 0) return i + n;
  if (size_t n = CommentAt(c, s, i); n != 0) return i + n;
  return i;
}

// A name, a keyword or a number at s[i]; returns the position after it.
size_t Word(HtmlContext& c, std::string_view s, size_t i) {
  size_t e = i + 1;
  bool number = ascii::IsDigit(s[i]);
  while (e < s.size() && (IsWordByte(s[e]) || (number && s[e] == '.')) &&
         UnicodeSpaceAt(s, e) == 0 && LineTerminatorAt(s, e) == 0)
    ++e;
  std::string_view word = s.substr(i, e - i);
  // After "." a keyword is a property name: o.return / 2, o.with(1) / 2 divide.
  const bool property = (c.flags & kAfterDot) != 0;
  c.flags &= ~kAfterDot;
  c.slash = PrecedesRegexp(word) && !property ? JsSlash::kRegexp : JsSlash::kDiv;
  c.after_keyword =
      !property && (word == "if" || word == "while" || word == "for" || word == "with");
  return e;
}

// "(" or ")": if (x) /re/ begins a statement; (a + b) / 2 divides.
void Paren(HtmlContext& c, char ch, bool after_keyword) {
  if (ch == '(') {
    if (c.parens < 8) {
      const auto bit = static_cast<uint8_t>(1u << c.parens);
      c.paren_keywords =
          static_cast<uint8_t>(after_keyword ? c.paren_keywords | bit : c.paren_keywords & ~bit);
    }
    if (c.parens < 15) ++c.parens;
    c.slash = JsSlash::kRegexp;
    return;
  }
  c.slash = JsSlash::kDiv;
  if (c.parens == 0) return;
  --c.parens;
  if (c.parens < 8) {
    if ((c.paren_keywords >> c.parens & 1) != 0) c.slash = JsSlash::kRegexp;
    c.paren_keywords = static_cast<uint8_t>(c.paren_keywords & ~(1u << c.parens));
  }
}

// "{" or "}": inside ${...} they are counted, and the "}" of none open ends it.
void Brace(HtmlContext& c, char ch) {
  c.slash = JsSlash::kRegexp;
  if (c.substitution == 0) return;
  if (ch == '{') {
    if (Braces(c) == 15) {
      c = Fail(c, Problem::kDeepBraces);
      return;
    }
    c.braces = static_cast<uint16_t>(c.braces + BraceUnit(c));
  } else if (Braces(c) == 0) {
    --c.substitution;  // back in the text of the template literal around
    c.state = State::kJsTmpl;
  } else {
    c.braces = static_cast<uint16_t>(c.braces - BraceUnit(c));
  }
}

// One step in an expression: consumes what starts at i and returns the next position.
size_t Expression(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (size_t e = Blank(c, s, i); e != i) return e;
  c.flags &= ~(kLineStart | kLineStartUnknown);
  if (IsWordByte(ch)) return Word(c, s, i);
  const bool after_keyword = c.after_keyword;
  c.after_keyword = false;
  c.flags &= ~kAfterDot;
  switch (ch) {
    case '"':
      c.state = State::kJsDq;
      return i + 1;
    case '\'':
      c.state = State::kJsSq;
      return i + 1;
    case '`':
      if (c.substitution >= kMaxTemplateDepth) {
        c = Fail(c, Problem::kNestedTemplateLiteral);
        return s.size();
      }
      c.state = State::kJsTmpl;
      return i + 1;
    case '.':
      c.flags |= kAfterDot;
      c.slash = JsSlash::kRegexp;
      return i + 1;
    case '/':
      if (c.slash == JsSlash::kUnknown) {
        c = Fail(c, Problem::kAmbiguousSlash);
        return s.size();
      }
      if (c.slash == JsSlash::kRegexp) {
        c.state = State::kJsRegexp;
        c.flags &= ~kRegexpClass;
      }
      c.slash = JsSlash::kRegexp;                       // after a division comes an operand
      if (i + 1 == s.size()) c.flags |= kSlashPending;  // "/" and "*" after make a comment
      return i + 1;
    case '(':
    case ')':
      Paren(c, ch, after_keyword);
      return i + 1;
    case ']':
      c.slash = JsSlash::kDiv;
      return i + 1;
    case '{':
    case '}':
      Brace(c, ch);
      return c.state == State::kError ? s.size() : i + 1;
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

// A "\" at s[i]: the position after its escape, or the end with the escape pending.
size_t Backslash(HtmlContext& c, std::string_view s, size_t i) {
  size_t n = EscapeAt(s, i, c.state == State::kJsRegexp);
  if (n != 0) return i + n;
  c.flags |= kBackslashPending;
  return s.size();
}

size_t InString(HtmlContext& c, std::string_view s, size_t i, char quote) {
  const char ch = s[i];
  if (ch == '\\') return Backslash(c, s, i);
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

// "${" ends at i: an expression follows, with its own count of "{".
size_t Substitution(HtmlContext& c, size_t i) {
  c.state = State::kJs;
  ++c.substitution;
  c.braces = static_cast<uint16_t>(c.braces & ~(15u * BraceUnit(c)));
  c.slash = JsSlash::kRegexp;
  return i;
}

size_t InTemplate(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (ch == '\\') return Backslash(c, s, i);
  if (ch == '`') {
    c.state = State::kJs;
    c.slash = JsSlash::kDiv;
    return i + 1;
  }
  if (ch == '$' && i + 1 == s.size()) {
    c.flags |= kDollarPending;  // a "{" after would begin ${
    return i + 1;
  }
  if (ch == '$' && s[i + 1] == '{') return Substitution(c, i + 2);
  return i + 1;
}

size_t InRegexp(HtmlContext& c, std::string_view s, size_t i) {
  const char ch = s[i];
  if (ch == '\\') return Backslash(c, s, i);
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
    c.flags |= kLineStart;
    return i + n;
  }
  return i + 1;
}

// A line end inside a block comment makes a line begin after it.
size_t InBlockComment(HtmlContext& c, std::string_view s, size_t i) {
  size_t end = s.find("*/", i);
  std::string_view inside = s.substr(i, end == std::string_view::npos ? s.npos : end - i);
  for (size_t k = 0; k < inside.size(); ++k)
    if (LineTerminatorAt(inside, k) != 0) c.flags |= kLineStart;
  if (end == std::string_view::npos) return s.size();
  c.state = State::kJs;
  return end + 2;
}

}  // namespace

// A "/" of an expression ended the text before: with a "/" or "*" of this text it begins a
// comment, as when both stood in one text.
size_t FinishSlash(HtmlContext& c, std::string_view s) {
  c.flags &= ~kSlashPending;
  if (s.empty() || (s[0] != '/' && s[0] != '*')) return 0;
  // What came before the "/" decides again: it divided after an operand, or began a
  // regular expression where an operand goes.
  c.slash = c.state == State::kJsRegexp ? JsSlash::kRegexp : JsSlash::kDiv;
  c.state = s[0] == '/' ? State::kJsLineCmt : State::kJsBlockCmt;
  return 1;
}

HtmlContext AdvanceJs(HtmlContext c, std::string_view s) {
  size_t i = 0;
  if ((c.flags & kSlashPending) != 0 && !s.empty()) i = FinishSlash(c, s);
  if ((c.flags & kBackslashPending) != 0) i = FinishEscape(c, s);
  if ((c.flags & kDollarPending) != 0 && !s.empty()) {
    c.flags &= ~kDollarPending;
    if (s[0] == '{') i = Substitution(c, 1);
  }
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
