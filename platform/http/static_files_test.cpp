/*
 * Checks path normalization and content type detection with tables of inputs and expected results,
 * without touching the disk or starting a server. A failed row prints its input.
 */
#include "platform/http/static_files.h"

#include <gtest/gtest.h>

#include "platform/http/mime.h"

namespace platform::http {
namespace {

TEST(StaticFilesTest, Normalize) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"/", ""},
      {"/a/b.css", "a/b.css"},
      {"//a///b", "a/b"},
      {"/a/./b/../c", "a/c"},
      {"/../../etc/passwd", "etc/passwd"},
      {"/a/..\\..\\secret", "secret"},
      {"/a/b/..", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(StaticFiles::Normalize(c.in), c.out) << c.in;
  // The explicit length of 4 keeps the NUL and the "b" after it; built from the bare literal, the
  // string would end at "/a".
  EXPECT_EQ(StaticFiles::Normalize(std::string("/a\0b", 4)), std::nullopt);
}

TEST(MimeTest, ExtensionsAndSniffing) {
  EXPECT_EQ(ContentTypeForExtension("/x/site.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(ContentTypeForExtension("a.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeForExtension("a.unknownext"), "");
  EXPECT_EQ(ContentTypeForExtension("dir.d/noext"), "");
  struct Case {
    std::string head;
    std::string type;
  };
  // The last row isn't text because 0xC3 opens a two-byte UTF-8 sequence and 0x28 can't continue
  // it.
  const Case cases[] = {
      {"  <!DOCTYPE HTML><html>", "text/html; charset=utf-8"},
      {"<p>para</p>", "text/html; charset=utf-8"},
      {"\x89PNG\r\n\x1a\nrest", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a...", "image/gif"},
      {"%PDF-1.7", "application/pdf"},
      {"plain words, \xD0\xBF\xD1\x80\xD0\xB8", "text/plain; charset=utf-8"},
      {std::string("\x00\x01\x02", 3), "application/octet-stream"},
      {"\xC3\x28 invalid utf-8", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(SniffContentType(c.head), c.type) << c.head;
}

}  // namespace
}  // namespace platform::http
