/*
 * Copies the message in one pass, remembering the previous byte and whether a line begins, so a
 * line feed after CR gains no second CR.
 */
#include "platform/smtp/data.h"

namespace platform::smtp {

std::string EncodeData(std::string_view msg) {
  std::string out;
  out.reserve(msg.size() + msg.size() / 32 + 5);
  bool line_start = true;
  char prev = 0;
  for (char c : msg) {
    if (line_start && c == '.') out += '.';
    if (c == '\n' && prev != '\r') out += '\r';
    out += c;
    line_start = c == '\n';
    prev = c;
  }
  if (!line_start) out += "\r\n";
  out += ".\r\n";
  return out;
}

}  // namespace platform::smtp
