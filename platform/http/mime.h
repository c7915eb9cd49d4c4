// Content types of static files.
#pragma once

#include <string_view>

namespace platform::http {

// The content type for a file name's extension (without letter case), or ""
// when the extension is not known.
std::string_view ContentTypeForExtension(std::string_view filename);

// Detects a content type from the first bytes of a file: HTML, a few image
// and document signatures, else UTF-8 text, else binary.
std::string_view SniffContentType(std::string_view head);

}  // namespace platform::http
