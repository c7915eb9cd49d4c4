// Content types of static files.
#pragma once

#include <optional>
#include <string_view>

namespace platform::http {

// The content type for a file name's extension (without letter case), or ""
// when the extension is not known.
std::string_view ContentTypeForExtension(std::string_view filename);

// A raster image format recognised by its signature bytes.
struct ImageFormat {
  std::string_view content_type;  // "image/png"
  std::string_view extension;     // "png", without the dot
};

// PNG, JPEG, GIF or WebP by the first bytes of a file, whatever its name says;
// nullopt for everything else (SVG, which is text, included).
std::optional<ImageFormat> DetectImage(std::string_view head);

// Detects a content type from the first bytes of a file: HTML, a few image
// and document signatures, else UTF-8 text, else binary.
std::string_view SniffContentType(std::string_view head);

}  // namespace platform::http
