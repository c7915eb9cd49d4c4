// The "uri" rule: does a text read as an HTTP request target?
#pragma once

#include <string_view>

namespace platform::validator {

// True when `s`, cut at its first "#", is non-empty and is either an absolute path ("/...",
// with an optional query) or an absolute URI (scheme ":" rest, where a rest beginning with
// "//" continues with a valid authority). Control characters and malformed percent escapes
// fail. Blanks and non-ASCII bytes in the path and query are accepted as if escaped; the
// authority is held to the strict grammar, apart from non-ASCII host names.
bool IsRequestURI(std::string_view s);

}  // namespace platform::validator
