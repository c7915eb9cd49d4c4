/*
 * Checks image detection by signature bytes with a table of file heads, then checks that content
 * sniffing gives matching answers for images.
 */
#include "platform/http/mime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::http::DetectImage;

TEST(DetectImage, KnowsFourRasterFormatsByTheirBytesOnly) {
  struct Case {
    // A literal given without a length ends at its first NUL, so the JPEG row holds 4 bytes and
    // the GIF rows 7; the rows with a length of 16 keep their NULs.
    std::string head;
    const char* extension;  // "" when refused
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF", "jpg"},
      {"GIF89a\x01\0\x01\0", "gif"},
      {"GIF87a\x01\0\x01\0", "gif"},
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "webp"},
      {std::string("RIFF\x24\0\0\0WEBPVP8L", 16), "webp"},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), ""},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>", ""},
      {"<?xml version=\"1.0\"?><svg/>", ""},
      {"just text named .png", ""},
      {"\x89PNG", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = DetectImage(c.head);
    EXPECT_EQ(got ? got->extension : "", std::string_view(c.extension)) << c.head;
  }
  EXPECT_EQ(DetectImage("GIF89a")->content_type, "image/gif");
}

TEST(SniffContentType, StillNamesImagesThroughTheSameSignatures) {
  EXPECT_EQ(platform::http::SniffContentType("\xFF\xD8\xFF\xDB"), "image/jpeg");
  // SVG has no raster signature, so its markup falls through to the UTF-8 text answer.
  EXPECT_EQ(platform::http::SniffContentType("<svg></svg>"), "text/plain; charset=utf-8");
}

}  // namespace
