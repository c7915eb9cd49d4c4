// Images made ready for the web with libvips: turned upright by their EXIF
// orientation, stripped of metadata, and drawn again in smaller widths, each
// in its own format and in WebP.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::image {

enum class Format { kJpeg, kPng, kGif, kWebp };

// One stored form of the image.
struct Rendition {
  int width = 0;
  int height = 0;
  std::string bytes;
  std::string webp;  // the same picture as WebP; empty for the original of a WebP image
};

struct Prepared {
  Rendition original;               // full size: upright, without metadata
  std::vector<Rendition> narrower;  // one for each asked width below the original's, in order
};

// Decodes bytes of the given format and prepares every rendition. The
// original is encoded again in its own format (JPEG at quality 90) with the
// orientation applied and no metadata, except a GIF, which is kept byte for
// byte so that an animation stays one (a GIF carries no photo metadata) and
// gets neither narrower renditions nor WebP. widths must be ascending;
// widths at or above the original's are skipped (never enlarged). An image
// libvips cannot decode is an error naming its reason. Safe to call from any
// thread; it blocks for as long as the work takes.
// An image of more than kMaxPixels pixels is an error before any pixel is
// decoded (a small file can hold a picture too large for memory).
inline constexpr int64_t kMaxPixels = 50'000'000;
Result<Prepared> Prepare(std::string_view bytes, Format format, std::span<const int> widths);

}  // namespace platform::image
