/*
 * Tests the UTF-8 functions with hand-written byte sequences at the edges of each rule, then with
 * a sweep over every code point that has an encoding. The decode table serves DecodeFirst and
 * IsValid together, and the encode table checks Encode, and through it Append, against exact
 * bytes. The sweep ties both directions together by decoding what was just encoded.
 */
#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::utf8 {
namespace {

struct DecodeCase {
  const char* name;
  // A std::string knows its length, so the NUL row really holds one byte instead of looking empty.
  std::string bytes;
  char32_t value;  // of the first code point
  size_t size;     // 0: not well-formed
};

// The overlong rows ending in AF all spell "/" (0x2F) in two, three or four bytes. ED A0 80 would
// be U+D800, the first surrogate, and F4 90 80 80 would be U+110000, one past the largest value.
const DecodeCase kDecodeCases[] = {
    {"ascii", "a", 'a', 1},
    {"nul", std::string(1, '\0'), 0, 1},
    {"two bytes", "\xD0\xB6", 0x436, 2},
    {"three bytes", "\xE2\x80\xA8", 0x2028, 3},
    {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
    {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"only the first sequence", "\xD0\xB6\x80", 0x436, 2},
    {"empty", "", kReplacement, 0},
    {"lone continuation", "\x80", kReplacement, 0},
    {"overlong two", "\xC0\xAF", kReplacement, 0},
    {"overlong C1", "\xC1\xBF", kReplacement, 0},
    {"overlong three", "\xE0\x80\xAF", kReplacement, 0},
    {"overlong four", "\xF0\x80\x80\xAF", kReplacement, 0},
    {"surrogate low end", "\xED\xA0\x80", kReplacement, 0},
    {"surrogate high end", "\xED\xBF\xBF", kReplacement, 0},
    {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacement, 0},
    {"F5 lead", "\xF5\x80\x80\x80", kReplacement, 0},
    {"cut short", "\xE2\x80", kReplacement, 0},
    {"ascii where a continuation belongs", "\xE2\x80z", kReplacement, 0},
    {"FF", "\xFF", kReplacement, 0},
};

TEST(Utf8, DecodeFirstIsStrict) {
  for (const auto& c : kDecodeCases) {
    CodePoint cp = DecodeFirst(c.bytes);
    EXPECT_EQ(cp.value, c.value) << c.name;
    EXPECT_EQ(cp.size, c.size) << c.name;
    // This holds because no row has a second well-formed sequence after the first: the text is
    // valid exactly when the first one covers it. The empty row fits too, since 0 equals 0 and an
    // empty text is valid. A new row such as "ab" would break the equation.
    EXPECT_EQ(IsValid(c.bytes), c.size == c.bytes.size()) << c.name;
  }
}

TEST(Utf8, DecodeLastReadsTheSequenceThatEndsTheText) {
  EXPECT_EQ(DecodeLast("x\xD0\xB6").value, 0x436u);
  EXPECT_EQ(DecodeLast("x\xD0\xB6").size, 2u);
  EXPECT_EQ(DecodeLast("\xF0\x9F\x98\x80").size, 4u);
  EXPECT_EQ(DecodeLast("ab").value, U'b');
  EXPECT_EQ(DecodeLast("").size, 0u);
  EXPECT_EQ(DecodeLast("a\xB6").size, 0u) << "a continuation without its lead";
  // Five continuation bytes are one more than the longest sequence, so the backward search gives
  // up before it reaches the start.
  EXPECT_EQ(DecodeLast("\x80\x80\x80\x80\x80").size, 0u);
  EXPECT_EQ(DecodeLast("\xE2\x80").size, 0u) << "cut short";
}

TEST(Utf8, IncompleteTailIsWhatThePieceCuts) {
  struct Case {
    const char* name;
    std::string bytes;
    // Zero also stands for a broken ending: E0 80 is already overlong, and FF starts nothing, so
    // keeping either for the next piece would be no use.
    size_t tail;
  } cases[] = {
      {"whole", "a\xD0\xB6", 0},
      {"lead of two", "a\xD0", 1},
      {"two of three", "a\xE2\x80", 2},
      {"three of four", "\xF0\x9F\x98", 3},
      {"ascii end", "abc", 0},
      {"bad second byte", "\xE0\x80", 0},
      {"lead that starts nothing", "a\xFF", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IncompleteTail(c.bytes), c.tail) << c.name;
}

TEST(Utf8, AppendEncodesEveryScalarAndReplacesTheRest) {
  struct Case {
    const char* name;
    char32_t cp;
    std::string bytes;
  } cases[] = {
      {"ascii", 'A', "A"},
      {"last of one byte", 0x7F, "\x7F"},
      {"first of two", 0x80, "\xC2\x80"},
      {"cyrillic", 0x436, "\xD0\xB6"},
      {"first of three", 0x800, "\xE0\xA0\x80"},
      {"before the surrogates", 0xD7FF, "\xED\x9F\xBF"},
      {"lone high surrogate", 0xD800, "\xEF\xBF\xBD"},
      {"lone low surrogate", 0xDFFF, "\xEF\xBF\xBD"},
      {"after the surrogates", 0xE000, "\xEE\x80\x80"},
      {"emoji", 0x1F600, "\xF0\x9F\x98\x80"},
      {"largest", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {"past the largest", 0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.cp), c.bytes) << c.name;
    EXPECT_TRUE(IsValid(Encode(c.cp))) << c.name;
  }
}

TEST(Utf8, EveryScalarRoundTrips) {
  // The loop covers 1,112,064 values, all up to U+10FFFF without the 2,048 surrogates, which
  // Encode would replace. The assertions stop at the first mismatch instead of reporting each one.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string s = Encode(cp);
    CodePoint back = DecodeFirst(s);
    ASSERT_EQ(back.value, cp);
    ASSERT_EQ(back.size, s.size());
  }
}

TEST(Utf8, CountCodePointsCountsLeadBytes) {
  EXPECT_EQ(CountCodePoints(""), 0u);
  EXPECT_EQ(CountCodePoints("abc"), 3u);
  EXPECT_EQ(CountCodePoints("\xD0\xB6\xD0\xB6"), 2u);
  EXPECT_EQ(CountCodePoints("\xF0\x9F\x98\x80!"), 2u);
}

}  // namespace
}  // namespace platform::utf8
