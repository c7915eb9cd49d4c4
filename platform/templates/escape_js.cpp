// Scripts: a value in an expression becomes a literal of its own (JSON for lists, maps and
// records); inside a string, a template literal's text or a regular expression only the
// content is written, with every character that could end it, begin a substitution, change
// the expression or end the script escaped.
#include <charconv>

#include "platform/templates/escape_parts.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;

void AppendU(std::string& out, unsigned code) {
  out.append("\\u");
  out.push_back(detail::kHex[(code >> 12) & 15]);
  out.push_back(detail::kHex[(code >> 8) & 15]);
  out.push_back(detail::kHex[(code >> 4) & 15]);
  out.push_back(detail::kHex[code & 15]);
}

// The characters that regular expressions give a meaning to.
bool IsRegexpSyntax(char c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case '/':
      return true;
    default:
      return false;
  }
}

// How byte c is written; 0 when it stays, 1 for \uXXXX, 2 for a back slash before it.
int JsEscapeOf(unsigned char c, JsText where) {
  if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '`' ||
      c == 0x7f)
    return 1;
  if (where == JsText::kRegexp) {
    if (c == '-') return 1;
    return IsRegexpSyntax(static_cast<char>(c)) ? 2 : 0;
  }
  if (c == '\\') return 1;
  if (c == '/') return 2;  // no "</script" from a "<" of the text before

  if (where == JsText::kTemplate && (c == '$' || c == '{' || c == '}')) return 1;
  return 0;
}

void AppendJsonKey(std::string& out, std::string_view k) {
  out.push_back('"');
  EscapeJsText(out, k, JsText::kString);
  out.append("\":");
}

}  // namespace

void EscapeJsText(std::string& out, std::string_view s, JsText where) {
  if (s.empty() && where == JsText::kRegexp) {
    out.append("(?:)");  // an empty regular expression would begin a comment
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    int how = JsEscapeOf(c, where);
    unsigned code = c;
    size_t len = 1;
    if (how == 0 && c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      how = 1;  // U+2028 and U+2029 end lines
      code = static_cast<unsigned char>(s[i + 2]) == 0xA8 ? 0x2028 : 0x2029;
      len = 3;
    }
    if (how == 0) continue;
    out.append(s.data() + start, i - start);
    if (how == 2) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      AppendU(out, code);
    }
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
      out.append(v.as_bool() ? "true" : "false");
      return;
    case Kind::kInt: {
      // A blank before a minus keeps x-{{.n}} from becoming x--1.
      if (v.as_int() < 0) out.push_back(' ');
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, r.ptr);
      return;
    }
    case Kind::kText:
    case Kind::kHtml:
      out.push_back('"');
      EscapeJsText(out, v.text(), JsText::kString);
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

}  // namespace platform::templates
