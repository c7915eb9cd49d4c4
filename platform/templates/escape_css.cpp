// Style: a value prints only when it is made of letters, digits, blanks and "# % , . - _".
// Without quotes, back slashes, parentheses, colons, semicolons, "@", "/" or "*" it can
// neither leave a string or a comment, nor call url() or expression(), nor begin an
// @import or an escape of its own.
#include "platform/core/ascii.h"
#include "platform/templates/escape_parts.h"

namespace platform::templates::detail {

void EscapeCss(std::string& out, std::string_view s) {
  for (char c : s) {
    if (!(ascii::IsAlnum(c) || c == ' ' || c == '#' || c == '%' || c == ',' || c == '.' ||
          c == '-' || c == '_')) {
      out.append("blocked");
      return;
    }
  }
  out.append(s);
}

}  // namespace platform::templates::detail
