// Reading a cookie from a request's "Cookie" header.
#pragma once

#include <string_view>

namespace platform::http {

// The value of the first cookie called name in a "Cookie" header value
// ("a=1; b=2"), with surrounding blanks and quotes removed; "" when absent.
std::string_view CookieValue(std::string_view header, std::string_view name);

}  // namespace platform::http
