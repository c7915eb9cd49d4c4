/*
 * Builds small pictures in memory with libvips, runs them through Prepare and decodes the results
 * again to check sizes, formats and removed metadata. The inputs carry a marker name in their EXIF
 * data, which is then searched for in the raw output bytes. Two further tests cover input that
 * must come back as an error: broken bytes and too many pixels.
 */
#include "platform/image/resize.h"

#include <gtest/gtest.h>

#include <vips/vips8>

namespace platform::image {
namespace {

using vips::VImage;

// Ascending, as Prepare requires: it stops at the first width that isn't below the image's own.
constexpr int kWidths[] = {480, 960, 1600};

// A picture of w x h pixels written as suffix, with an EXIF orientation unless 0.
std::string Picture(int w, int h, const char* suffix, int orientation = 0) {
  VImage img = VImage::black(w, h, VImage::option()->set("bands", 3)) + 120;
  // Adding 120 gives a float image, so it is cast back to 8-bit samples before saving.
  img = img.cast(VIPS_FORMAT_UCHAR);
  img = img.copy();
  // Only the tag is set; the pixels stay w x h, so turning them is left to Prepare.
  if (orientation != 0) img.set("orientation", orientation);
  img.set("exif-ifd0-Artist", "Secret Name (Secret Name, ASCII, 12 components, 12 bytes)");
  void* buf = nullptr;
  size_t size = 0;
  img.write_to_buffer(suffix, &buf, &size);
  std::string out(static_cast<const char*>(buf), size);
  g_free(buf);
  return out;
}

VImage Load(const std::string& bytes) {
  // The image reads from bytes without copying them, so the string must outlive it.
  return VImage::new_from_buffer(bytes.data(), bytes.size(), "");
}

TEST(Prepare, RenditionsByWidth) {
  // Must precede the table, whose rows already draw pictures before Prepare first starts libvips.
  ASSERT_EQ(VIPS_INIT("platform_image_test"), 0);  // for the pictures made here
  struct Case {
    const char* name;
    std::string bytes;
    Format format;
    // Orientation 6 swaps the sides: 2000 x 1000 is stored as 1000 x 2000, which also rules out
    // the 1600 width.
    int width, height;          // of the original as stored
    std::vector<int> narrower;  // their widths
    bool webp;                  // WebP twins made
  } cases[] = {
      {"landscape JPEG",
       Picture(2000, 1000, ".jpg"),
       Format::kJpeg,
       2000,
       1000,
       {480, 960, 1600},
       true},
      {"upright by its orientation",
       Picture(2000, 1000, ".jpg", 6),
       Format::kJpeg,
       1000,
       2000,
       {480, 960},
       true},
      {"exactly a width", Picture(960, 500, ".png"), Format::kPng, 960, 500, {480}, true},
      {"smaller than every width", Picture(300, 200, ".png"), Format::kPng, 300, 200, {}, true},
      {"WebP", Picture(1000, 600, ".webp"), Format::kWebp, 1000, 600, {480, 960}, false},
      {"GIF as it came", Picture(800, 400, ".gif"), Format::kGif, 800, 400, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.format == Format::kJpeg || c.format == Format::kWebp) {
      ASSERT_NE(c.bytes.find("Secret Name"), std::string::npos);  // there to be removed
    }
    auto p = Prepare(c.bytes, c.format, kWidths);
    ASSERT_TRUE(p.ok()) << p.error().text();
    EXPECT_EQ(p->original.width, c.width);
    EXPECT_EQ(p->original.height, c.height);
    EXPECT_EQ(p->original.webp.empty(), !c.webp);
    std::vector<int> widths;
    for (const auto& r : p->narrower) {
      widths.push_back(r.width);
      // Height in proportion, rounded to nearest: 1000 x 600 at width 480 gives (600 * 480 + 500)
      // / 1000 = 288.
      EXPECT_EQ(r.height, (c.height * r.width + c.width / 2) / c.width);
      EXPECT_EQ(Load(r.bytes).width(), r.width);
      EXPECT_EQ(r.webp.empty(), !c.webp);
      if (!c.webp) continue;
      VImage webp = Load(r.webp);
      EXPECT_EQ(webp.width(), r.width);
      // The loader's name proves the bytes really are WebP, which the width alone would not.
      EXPECT_STREQ(webp.get_string("vips-loader"), "webpload_buffer");
    }
    EXPECT_EQ(widths, c.narrower);
    if (c.format == Format::kGif) {  // GIF has no place for the EXIF name
      EXPECT_EQ(p->original.bytes, c.bytes);
      continue;
    }
    // Stored upright, and nothing of the metadata stays in any rendition.
    VImage stored = Load(p->original.bytes);
    EXPECT_EQ(stored.width(), c.width);
    // Either no tag or the value 1 means upright; the type is asked first because get_int throws
    // when the field is missing.
    EXPECT_EQ(stored.get_typeof("orientation") == 0 || stored.get_int("orientation") == 1, true);
    // An empty WebP twin passes the search below trivially, so WebP input needs no case of its
    // own.
    std::vector<const std::string*> all{&p->original.bytes, &p->original.webp};
    for (const auto& r : p->narrower) all.insert(all.end(), {&r.bytes, &r.webp});
    for (const std::string* bytes : all) EXPECT_EQ(bytes->find("Secret Name"), std::string::npos);
  }
}

TEST(Prepare, BytesThatAreNoImageAreAnError) {
  // A valid PNG signature followed by junk, so the start looks right but the picture can't be
  // decoded.
  auto p = Prepare("\x89PNG\r\n\x1a\n broken", Format::kPng, kWidths);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().text().rfind("image: ", 0), 0u) << p.error().text();
}

TEST(Prepare, APictureTooLargeForMemoryIsRefusedUndecoded) {
  ASSERT_EQ(VIPS_INIT("platform_image_test"), 0);
  // 10000 x 6000 pixels of one colour: a small file, 180 MB once decoded.
  VImage big = VImage::black(10000, 6000).cast(VIPS_FORMAT_UCHAR);
  void* buf = nullptr;
  size_t size = 0;
  big.write_to_buffer(".png", &buf, &size);
  std::string png(static_cast<const char*>(buf), size);
  g_free(buf);
  auto p = Prepare(png, Format::kPng, kWidths);
  ASSERT_FALSE(p.ok());
  // 10000 * 6000 is 60,000,000, above kMaxPixels; the exact text shows the size check refused it,
  // not a decoding failure.
  EXPECT_EQ(p.error().text(), "image: 10000 x 6000 pixels, more than 50000000");
}

}  // namespace
}  // namespace platform::image
