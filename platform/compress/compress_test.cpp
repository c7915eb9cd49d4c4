/*
 * Sends bodies of several sizes and kinds through each encoder and its decoder, then feeds the
 * decoders truncated, extended, foreign and oversized data. The helpers build the same input on
 * every run, so a failure can be repeated.
 */
#include "platform/compress/compress.h"

#include <gtest/gtest.h>

#include <random>

namespace platform::compress {
namespace {

// The fixed seed gives the same bytes each time; they hold no pattern a compressor could use.
std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Appends whole lines, so the result may run past n. The current size in each line keeps the lines
// from being identical.
std::string Text(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "<p>Статья о программировании, номер " + std::to_string(s.size()) + "</p>\n";
  return s;
}

TEST(Compress, BothFormsDecodeToTheirInput) {
  struct Case {
    const char* name;
    std::string in;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"page", Text(22000)},
      {"large page", Text(300000)},
      {"incompressible", RandomBytes(70000)},
  };
  for (const auto& c : cases) {
    std::string gz = Gzip(c.in);
    // A gzip member has a 10-byte header and an 8-byte trailer, so even empty input gives 18 bytes
    // or more.
    ASSERT_GE(gz.size(), 18u) << c.name;  // header and trailer at least
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f) << c.name;
    auto plain = Gunzip(gz);
    ASSERT_TRUE(plain.ok()) << c.name;
    EXPECT_EQ(*plain, c.in) << c.name;
    auto br = Unbrotli(Brotli(c.in));
    ASSERT_TRUE(br.ok()) << c.name;
    EXPECT_EQ(*br, c.in) << c.name;
  }
  std::string page = Text(22000);
  EXPECT_LT(Gzip(page).size(), page.size() / 4);
  EXPECT_LT(Brotli(page).size(), Gzip(page).size());
}

TEST(Compress, DecodersRefuseBrokenAndOversizedInput) {
  std::string page = Text(50000);
  std::string gz = Gzip(page), br = Brotli(page);
  EXPECT_FALSE(Gunzip(gz.substr(0, gz.size() / 2)).ok());
  // Gunzip takes the extra bytes for the start of another member and fails on its header.
  EXPECT_FALSE(Gunzip(gz + "garbage").ok());
  EXPECT_FALSE(Gunzip("not gzip at all").ok());
  EXPECT_FALSE(Gunzip(gz, 1000).ok());
  EXPECT_EQ(*Gunzip(gz + gz), page + page);  // members one after another
  EXPECT_FALSE(Unbrotli(br.substr(0, br.size() / 2)).ok());
  EXPECT_FALSE(Unbrotli(br + "x").ok());
  EXPECT_FALSE(Unbrotli(br, 1000).ok());
  // A bomb: a few KB that would inflate to far more than allowed.
  EXPECT_FALSE(Gunzip(Gzip(std::string(8u << 20, 'a')), 1u << 20).ok());
}

}  // namespace
}  // namespace platform::compress
