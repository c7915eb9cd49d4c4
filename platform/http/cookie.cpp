/*
 * Looks a cookie up by walking the header pair by pair, dropping each pair from the front of the
 * view as it goes.
 */
#include "platform/http/cookie.h"

#include "platform/http/text.h"

namespace platform::http {

std::string_view CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view pair = TrimBlanks(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    size_t eq = pair.find('=');
    // A pair without "=" is passed over, not read as an empty value.
    if (eq == std::string_view::npos || TrimBlanks(pair.substr(0, eq)) != name) continue;
    std::string_view v = TrimBlanks(pair.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace platform::http
