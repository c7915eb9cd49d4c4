// Uploaded images inside an article's HTML text get the sizes of their
// renditions, as the page's own picture does.
#pragma once

#include <string>
#include <string_view>

namespace helpers {

// The sizes attribute given to images inside an article's text.
inline constexpr std::string_view kTextImageSizes = "(min-width: 64rem) 50rem, 100vw";

// html with every <img> whose src is an uploaded original (ParseUploadURL) and
// that has no srcset given srcset and sizes (kTextImageSizes), and width and
// height where it has neither; a GIF gets width and height only. Everything
// else is copied as it stands, comments and tags that do not close included.
std::string AddUploadSrcsets(std::string_view html);

}  // namespace helpers
