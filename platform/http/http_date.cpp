/*
 * Converts between time_t and HTTP date text in UTC, and keeps the current date formatted per
 * thread, so that reading it needs no lock.
 */
#include "platform/http/http_date.h"

#include <cstring>

namespace platform::http {

std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return std::string(buf, n);
}

std::optional<std::time_t> ParseHttpDate(std::string_view s) {
  std::string str(s);
  static const char* const kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                       "%a %b %e %H:%M:%S %Y"};
  for (const char* form : kForms) {
    std::tm tm{};
    const char* end = strptime(str.c_str(), form, &tm);
    // strptime stops at the first character it does not need, so trailing text is refused by
    // requiring the end of the string.
    if (end && *end == '\0') return timegm(&tm);
  }
  return std::nullopt;
}

// The view points into this thread's buffer, which a call in a later second overwrites; copy it to
// keep it longer.
std::string_view CurrentHttpDate() {
  thread_local std::time_t last = 0;
  thread_local char buf[64];
  thread_local size_t len = 0;
  std::time_t now = std::time(nullptr);
  if (now != last) {
    std::string s = FormatHttpDate(now);
    std::memcpy(buf, s.data(), s.size());
    len = s.size();
    last = now;
  }
  return std::string_view(buf, len);
}

}  // namespace platform::http
