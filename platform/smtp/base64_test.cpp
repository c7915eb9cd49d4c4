/*
 * Checks encoding and decoding against the same pairs, then inputs the decoder must refuse.
 */
#include "platform/smtp/base64.h"

#include <gtest/gtest.h>

namespace platform::smtp {
namespace {

TEST(Base64, RoundTrips) {
  struct Case {
    // The binary case gives its length, as a plain literal would end at the zero byte.
    std::string_view plain, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"Username:", "VXNlcm5hbWU6"},
      {std::string_view("\xff\xfe\x00\x01", 4), "//4AAQ=="},
      {"пароль", "0L/QsNGA0L7Qu9GM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded) << c.plain;
    auto d = Base64Decode(c.encoded);
    ASSERT_TRUE(d.ok()) << c.encoded << ": " << d.error().text();
    EXPECT_EQ(*d, c.plain);
  }
}

TEST(Base64, RefusesMalformed) {
  // Among these are missing padding ("Zg"), a blank between groups, and data after padding
  // ("Zg==Zm9v").
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zm9v Zm9v", "=Zm9", "Zg==Zm9v"}) {
    EXPECT_FALSE(Base64Decode(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace platform::smtp
