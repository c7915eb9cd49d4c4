// The one escaping of outside text copied into a log line (a request's target, a
// mail server's reply, a database's message): whatever the text holds, the line
// stays one line and no control byte reaches the terminal or the program that
// reads the log. An escaped byte is written "\xHH" (two lower-case hex digits);
// the backslash, and the quote inside a quoted field, as "\\" and "\"".
#pragma once

#include <string>
#include <string_view>

namespace platform::log {

enum class Escape {
  // A quoted field of the access log: printable ASCII is kept but the quote and
  // the backslash; everything else is escaped, non-ASCII bytes included.
  kQuoted,
  // An unquoted field of the access log: as kQuoted, and the space is escaped too.
  kField,
  // A message of the process's log: printable ASCII but the backslash is kept,
  // and so is well-formed UTF-8 (Russian text stays readable) but the C1 controls
  // U+0080 to U+009F; controls, DEL and bytes that are no UTF-8 are escaped.
  kMessage,
};

// Appends s to out escaped by the rule. Plain runs are copied whole.
void AppendEscaped(std::string& out, std::string_view s, Escape rule);

// s escaped by the rule.
inline std::string Escaped(std::string_view s, Escape rule) {
  std::string out;
  out.reserve(s.size());
  AppendEscaped(out, s, rule);
  return out;
}

}  // namespace platform::log
