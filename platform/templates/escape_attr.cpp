// Attribute values: quoted ones escape as HTML text; unquoted ones also escape what
// would end them.
#include "platform/templates/escape_parts.h"

namespace platform::templates {
namespace {

// What HTML text escapes, and the blanks and characters that end an unquoted value.
const char* UnquotedReplacement(char c) {
  if (const char* r = detail::HtmlReplacement(c)) return r;
  switch (c) {
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    case '\f':
      return "&#12;";
    case '\r':
      return "&#13;";
    case ' ':
      return "&#32;";
    case '=':
      return "&#61;";
    case '`':
      return "&#96;";
    default:
      return nullptr;
  }
}

}  // namespace

void EscapeUnquotedAttr(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* r = UnquotedReplacement(s[i]);
    if (r == nullptr) continue;
    out.append(s.data() + start, i - start);
    out.append(r);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

namespace detail {

void EscapeAttr(std::string& out, std::string_view s, Delim d) {
  if (d == Delim::kSpace) {
    EscapeUnquotedAttr(out, s);
  } else {
    EscapeHtml(out, s);
  }
}

}  // namespace detail
}  // namespace platform::templates
