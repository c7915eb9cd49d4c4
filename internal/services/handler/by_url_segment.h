// Finding an article or a tag by the URL segment of its route.
#pragma once

#include <string>
#include <string_view>

#include "platform/http/text.h"
#include "platform/sql/errors.h"

namespace services::handler {

// Reads with `read` by the segment exactly as received; when that finds no row and the
// segment holds percent-escapes, reads once more by the decoded text. The site's own links
// percent-encode what a URL cannot carry (Cyrillic letters, blanks), and route parameters
// arrive undecoded.
template <class Read>
auto ByURLSegment(std::string_view segment, Read read) -> decltype(read(segment)) {
  auto found = read(segment);
  if (found.ok() || !found.error().Is(platform::sql::ErrNoRows())) return found;
  std::string decoded = platform::http::PercentDecode(segment, false);
  if (decoded == segment) return found;
  return read(decoded);
}

}  // namespace services::handler
