// The checks on a request's head that decide whether it can be read at all:
// what a failed read means for the client, and framing that two readers could
// take two ways.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string_view>

#include "platform/core/error.h"

namespace platform::http::detail {

using RequestHead = boost::beast::http::request<boost::beast::http::string_body>;

// The HttpError for a request that could not be read, or nullopt when the
// connection just ended and nothing should be answered.
std::optional<Error> ReadError(const boost::beast::error_code& ec);

// Whether a Transfer-Encoding list is the one coding this server decodes:
// "chunked", once. Any other coding, or chunked before another, leaves the
// body's end unknown, so such a request cannot be read safely.
bool OnlyChunked(std::string_view list);

// The malformed-request error for a head whose framing is ambiguous: a
// Transfer-Encoding other than a single chunked, or beside Content-Length, and
// an HTTP/1.1 request without exactly one Host.
std::optional<Error> FramingError(const RequestHead& msg);

}  // namespace platform::http::detail
