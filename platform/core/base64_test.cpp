/*
 * Checks the encoder and decoder against fixed pairs, then the input the decoder must refuse and
 * the text of its errors. Most decoding runs under both padding rules, because they may differ
 * only over the bits that padding leaves unused.
 */
#include "platform/core/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

constexpr Base64Padding kBoth[] = {Base64Padding::kLenient, Base64Padding::kCanonical};

TEST(Base64, RoundTrips) {
  // The row with an explicit length of 4 keeps its zero byte, where a plain literal would end.
  struct Case {
    std::string_view plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"Username:", "VXNlcm5hbWU6"},
      {"user:pass", "dXNlcjpwYXNz"},
      {std::string_view("\xff\xfe\x00\x01", 4), "//4AAQ=="},
      {"\xfb\xff", "+/8="},
      {"пароль", "0L/QsNGA0L7Qu9GM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded) << c.plain;
    for (Base64Padding rule : kBoth) {
      auto d = Base64Decode(c.encoded, rule);
      // Stops here on an error, since the next line reads the decoded value.
      ASSERT_TRUE(d.ok()) << c.encoded << ": " << d.error().text();
      EXPECT_EQ(*d, c.plain);
    }
  }
}

TEST(Base64, RefusesMalformedWhicheverTheRule) {
  // Only the refusal is checked, not its reason: "Zg" fails on its length, "YQ=a" on the "=" at
  // byte 2.
  for (std::string_view bad : {
           "Zg", "Zg=", "YQ",          // padding is required
           "Z===", "====", "YQ=a",     // too much padding, data after it
           "=Zm9", "Zg==Zm9v",         // padding before the end
           "Zm9v!A==", "dXNl-jpw",     // outside the alphabet (the URL one too)
           "Zm9v Zm9v", "dXNl\ncjpw",  // blanks and line breaks
           "Zm9v\xc3\xa9=",            // a byte above 0x7F
       }) {
    for (Base64Padding rule : kBoth) EXPECT_FALSE(Base64Decode(bad, rule).ok()) << bad;
  }
}

// Bits the padding leaves over: ignored by the lenient rule, refused by the canonical one.
TEST(Base64, LeftOverBitsByRule) {
  // A canonical of nullopt means that rule must refuse the text with the given error. In "YW/="
  // the third character is 63, all six bits set; four complete the "o" and the last two are left
  // over, so byte 2 is named. In "Zm9vYR==" the last group starts at 4, which puts its "R" at byte
  // 5.
  struct Case {
    std::string_view encoded;
    std::string_view lenient;
    std::optional<std::string_view> canonical;
    std::string_view error;
  } cases[] = {
      {"YQ==", "a", "a", ""},
      {"YR==", "a", std::nullopt, "illegal base64 data at input byte 1"},
      {"YW/=", "ao", std::nullopt, "illegal base64 data at input byte 2"},
      {"YWI=", "ab", "ab", ""},
      {"YWJ=", "ab", std::nullopt, "illegal base64 data at input byte 2"},
      {"Zm9vYR==", "fooa", std::nullopt, "illegal base64 data at input byte 5"},
  };
  for (const auto& c : cases) {
    auto lenient = Base64Decode(c.encoded, Base64Padding::kLenient);
    ASSERT_TRUE(lenient.ok()) << c.encoded;
    EXPECT_EQ(*lenient, c.lenient) << c.encoded;
    auto canonical = Base64Decode(c.encoded, Base64Padding::kCanonical);
    ASSERT_EQ(canonical.ok(), c.canonical.has_value()) << c.encoded;
    if (canonical.ok()) {
      EXPECT_EQ(*canonical, *c.canonical);
    } else {
      EXPECT_EQ(canonical.error().text(), c.error);
    }
  }
}

// The length is tested before any character, so "Zg=" reports its length and no offset.
TEST(Base64, ErrorSaysWhere) {
  EXPECT_EQ(Base64Decode("Zg=", Base64Padding::kLenient).error().text(),
            "illegal base64 data: length 3");
  EXPECT_EQ(Base64Decode("Zm9v!A==", Base64Padding::kCanonical).error().text(),
            "illegal base64 data at input byte 4");
}

}  // namespace
}  // namespace platform
