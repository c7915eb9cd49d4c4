#include "platform/image/resize.h"

#include <mutex>
#include <string_view>
#include <vips/vips8>

namespace platform::image {
namespace {

using vips::VImage;

// libvips starts once per process; its operation cache is off, since each
// image is handled once.
void StartVips() {
  static std::once_flag once;
  std::call_once(once, [] {
    VIPS_INIT("korvanta");
    vips_cache_set_max(0);
  });
}

const char* Suffix(Format f) {
  switch (f) {
    case Format::kJpeg:
      return ".jpg";
    case Format::kPng:
      return ".png";
    case Format::kGif:
      return ".gif";
    case Format::kWebp:
      return ".webp";
  }
  return ".png";
}

// The image without its metadata fields. The savers' "strip" drops them from JPEG and
// PNG, but this libvips's WebP saver writes EXIF and XMP all the same, so they are
// removed before any saving. (It still adds a small EXIF block of its own: size,
// resolution and orientation 1.)
VImage WithoutMetadata(const VImage& img) {
  VImage out = img.copy();
  char** fields = vips_image_get_fields(out.get_image());
  for (int i = 0; fields[i] != nullptr; ++i) {
    std::string_view name = fields[i];
    if (name.starts_with("exif-") || name == "orientation" || name == "xmp-data" ||
        name == "iptc-data")
      out.remove(fields[i]);
  }
  g_strfreev(fields);
  return out;
}

std::string Encode(const VImage& img, Format f) {
  void* buf = nullptr;
  size_t size = 0;
  vips::VOption* options = VImage::option()->set("strip", true);
  if (f == Format::kJpeg) options->set("Q", 90)->set("optimize_coding", true);
  if (f == Format::kWebp) options->set("Q", 82);
  img.write_to_buffer(Suffix(f), &buf, &size, options);
  std::string out(static_cast<const char*>(buf), size);
  g_free(buf);
  return out;
}

Rendition Render(const VImage& img, Format f) {
  Rendition r;
  r.width = img.width();
  r.height = img.height();
  r.bytes = Encode(img, f);
  if (f != Format::kWebp) r.webp = Encode(img, Format::kWebp);
  return r;
}

}  // namespace

Result<Prepared> Prepare(std::string_view bytes, Format format, std::span<const int> widths) {
  StartVips();
  try {
    // Only the first frame of an animation is read; a GIF keeps its own bytes anyway.
    VImage in = VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                        VImage::option()->set("access", VIPS_ACCESS_RANDOM));
    if (static_cast<int64_t>(in.width()) * in.height() > kMaxPixels)
      return Error("image: " + std::to_string(in.width()) + " x " + std::to_string(in.height()) +
                   " pixels, more than " + std::to_string(kMaxPixels));
    Prepared out;
    if (format == Format::kGif) {
      out.original.width = in.width();
      out.original.height = in.height();
      out.original.bytes = std::string(bytes);
      return out;
    }
    VImage upright = WithoutMetadata(in.autorot());
    out.original = Render(upright, format);
    for (int w : widths) {
      if (w >= upright.width()) break;
      VImage smaller = upright.thumbnail_image(w, VImage::option()->set("height", 100000));
      out.narrower.push_back(Render(smaller, format));
    }
    return out;
  } catch (const vips::VError& e) {
    vips_error_clear();
    return Error(std::string("image: ") + e.what());
  }
}

}  // namespace platform::image
