/*
 * Decides which error a client gets for a failed read, and refuses heads whose framing is
 * ambiguous. FramingError joins the Transfer-Encoding fields and lets OnlyChunked judge the list.
 * An empty result means "do not answer" from ReadError but "go on" from FramingError.
 */
#include "platform/http/framing.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <string>

#include "platform/core/ascii.h"
#include "platform/http/text.h"

namespace platform::http::detail {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

std::optional<Error> ReadError(const beast::error_code& ec) {
  if (ec == bhttp::error::end_of_stream) return std::nullopt;
  if (ec == bhttp::error::header_limit) return Error::Http(431, "Request Header Fields Too Large");
  if (ec == bhttp::error::body_limit) return Error::Http(413, "Request Entity Too Large");
  if (ec == beast::error::timeout || ec.message().find("timeout") != std::string::npos) {
    return Error::Http(408, "Request Timeout");
  }
  // Comparing categories catches the remaining HTTP parser errors, so the particular ones must be
  // tested above: a header_limit reaching this line would give 400 instead of 431.
  if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category()) {
    return Error::Http(400, "Bad Request");
  }
  return std::nullopt;  // the socket failed: nobody to answer
}

// Empty elements are skipped, so ", chunked" passes, while "chunked, chunked" and a list with no
// coding at all fail.
bool OnlyChunked(std::string_view list) {
  bool chunked = false;
  while (true) {
    size_t comma = list.find(',');
    std::string_view coding = TrimBlanks(list.substr(0, comma));
    if (!coding.empty()) {
      if (chunked || !ascii::EqualsIgnoreCase(coding, "chunked")) return false;
      chunked = true;
    }
    if (comma == std::string_view::npos) return chunked;
    list.remove_prefix(comma + 1);
  }
}

std::optional<Error> FramingError(const RequestHead& msg) {
  if (msg.version() >= 11 && msg.count(bhttp::field::host) != 1) {
    return Error::Http(400, "Bad Request");
  }
  auto [first, last] = msg.equal_range(bhttp::field::transfer_encoding);
  if (first == last) return std::nullopt;
  std::string codings;
  for (auto it = first; it != last; ++it) {
    // Repeated fields count as one list: two "chunked" lines become "chunked,chunked", which
    // OnlyChunked refuses.
    if (!codings.empty()) codings.push_back(',');
    codings.append(it->value());
  }
  if (!OnlyChunked(codings) || msg.count(bhttp::field::content_length) > 0) {
    return Error::Http(400, "Bad Request");
  }
  return std::nullopt;
}

}  // namespace platform::http::detail
