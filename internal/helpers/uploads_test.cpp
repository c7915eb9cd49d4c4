/*
 * Checks both directions of upload naming: addresses parsed into their parts and written back, and
 * an upload's parts expanded into stored files and srcset candidates. Expected names are spelled
 * out in full, so a change of format or order shows up here.
 */
#include "internal/helpers/uploads.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

// Exactly 32 lower-case hexadecimal digits, the only form that the parser takes as a hash.
const std::string kHash = "0123456789abcdef0123456789abcdef";

// Most refused rows break a single rule, such as a hash in upper case, a leading zero or an empty
// height. The rendition row matters for pages: a narrower file must not be taken for an original.
TEST(Uploads, ParseUploadURL) {
  struct Case {
    const char* name;
    std::string url;
    bool found;
    int width, height;
    const char* ext;
  } cases[] = {
      {"original", "/img/uploads/" + kHash + "-2000x1000.jpg", true, 2000, 1000, "jpg"},
      {"webp original", "/img/uploads/" + kHash + "-640x480.webp", true, 640, 480, "webp"},
      {"rendition", "/img/uploads/" + kHash + "-2000x1000-480.jpg", false, 0, 0, ""},
      {"older upload in a month folder", "/img/uploads/2026/12/" + kHash + ".png", false, 0, 0, ""},
      {"elsewhere", "/img/demo-1.svg", false, 0, 0, ""},
      {"full address", "https://example.org/img/uploads/" + kHash + "-10x10.png", false, 0, 0, ""},
      {"upper-case hash", "/img/uploads/0123456789ABCDEF0123456789abcdef-10x10.png", false, 0, 0,
       ""},
      {"leading zero", "/img/uploads/" + kHash + "-010x10.png", false, 0, 0, ""},
      {"no height", "/img/uploads/" + kHash + "-10x.png", false, 0, 0, ""},
      {"other type", "/img/uploads/" + kHash + "-10x10.svg", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = ParseUploadURL(c.url);
    // Stops the test on a mismatch, so the fields below are not read from an empty result.
    ASSERT_EQ(u.has_value(), c.found);
    if (!u) continue;
    EXPECT_EQ(u->hash, kHash);
    EXPECT_EQ(u->width, c.width);
    EXPECT_EQ(u->height, c.height);
    EXPECT_EQ(u->ext, c.ext);
    // Writing the parsed parts back must give the very address that was read, which shows that
    // parsing loses nothing.
    EXPECT_EQ(std::string(kUploadsURL) + OriginalFileName(*u), c.url);
  }
  // A rendition's name gives its hash here although ParseUploadURL refuses it, since only the
  // start of the name counts. A folder in front moves the hash away from the start, so the next
  // check expects an empty result.
  EXPECT_EQ(UploadHashOf(kHash + "-2000x1000-480.webp"), kHash);
  EXPECT_EQ(UploadHashOf("2026/12/" + kHash + ".png"), "");
  EXPECT_EQ(UploadHashOf("0123456789ABCDEF0123456789abcdef-1x1.png"), "");
}

// The candidates as a srcset attribute reads them.
std::string Srcset(const std::vector<std::string>& urls, const std::vector<std::string>& widths) {
  // A "?" replaces a width that is missing, so lists of unequal length fail the comparison instead
  // of reading past the end.
  std::string out;
  for (size_t i = 0; i < urls.size(); ++i)
    out += (i ? ", " : "") + urls[i] + " " + (i < widths.size() ? widths[i] : "?") + "w";
  return out;
}

// The one-letter hash keeps the expected names short; it works because the functions that build
// names do not check the hash. A 2000 wide JPEG has the original and three narrower widths, each
// in two formats, so 8 files. The 500 wide WebP has only itself and its 480 rendition.
TEST(Uploads, RenditionsNeverWiderThanTheOriginal) {
  struct Case {
    const char* name;
    UploadName upload;
    std::vector<std::string> files;
    const char* own;
    const char* webp;
  } cases[] = {
      {"wide JPEG",
       {"h", 2000, 1000, "jpg"},
       {"h-2000x1000.jpg", "h-2000x1000.webp", "h-2000x1000-480.jpg", "h-2000x1000-480.webp",
        "h-2000x1000-960.jpg", "h-2000x1000-960.webp", "h-2000x1000-1600.jpg",
        "h-2000x1000-1600.webp"},
       "/img/uploads/h-2000x1000-480.jpg 480w, /img/uploads/h-2000x1000-960.jpg 960w, "
       "/img/uploads/h-2000x1000-1600.jpg 1600w, /img/uploads/h-2000x1000.jpg 2000w",
       "/img/uploads/h-2000x1000-480.webp 480w, /img/uploads/h-2000x1000-960.webp 960w, "
       "/img/uploads/h-2000x1000-1600.webp 1600w, /img/uploads/h-2000x1000.webp 2000w"},
      {"exactly 960 wide",
       {"h", 960, 540, "png"},
       {"h-960x540.png", "h-960x540.webp", "h-960x540-480.png", "h-960x540-480.webp"},
       "/img/uploads/h-960x540-480.png 480w, /img/uploads/h-960x540.png 960w",
       "/img/uploads/h-960x540-480.webp 480w, /img/uploads/h-960x540.webp 960w"},
      {"small",
       {"h", 32, 18, "png"},
       {"h-32x18.png", "h-32x18.webp"},
       "/img/uploads/h-32x18.png 32w",
       "/img/uploads/h-32x18.webp 32w"},
      {"WebP",
       {"h", 500, 500, "webp"},
       {"h-500x500.webp", "h-500x500-480.webp"},
       "/img/uploads/h-500x500-480.webp 480w, /img/uploads/h-500x500.webp 500w",
       ""},
      {"GIF", {"h", 2000, 1000, "gif"}, {"h-2000x1000.gif"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the order as well as the names: the original, its twin, then each width with its
    // twin.
    EXPECT_EQ(UploadFileNames(c.upload), c.files);
    auto s = SrcsetsOf(c.upload);
    EXPECT_EQ(Srcset(s.own, s.widths), c.own);
    // WebP and GIF uploads have no separate WebP addresses, so the joined text is empty even where
    // widths exist.
    EXPECT_EQ(Srcset(s.webp, s.widths), c.webp);
  }
}

}  // namespace
}  // namespace helpers
