// HTTP dates (RFC 7231 IMF-fixdate).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(std::time_t t);
// Also accepts the RFC 850 and asctime forms; nullopt when unreadable.
std::optional<std::time_t> ParseHttpDate(std::string_view s);
// The current time as an HTTP date, formatted at most once a second per thread.
std::string_view CurrentHttpDate();

}  // namespace platform::http
