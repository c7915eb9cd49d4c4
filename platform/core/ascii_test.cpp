/*
 * Checks that bytes from 0x80 up belong to no class and never change case, along with a few ASCII
 * edge values and the case-blind comparisons.
 */
#include "platform/core/ascii.h"

#include <gtest/gtest.h>

namespace platform::ascii {
namespace {

TEST(Ascii, ClassesKnowNoByteAboveAscii) {
  // b is an int so that it can pass 0xFF and end the loop. Where char is signed, 0x80 becomes
  // -128, which IsControlOrSpace would accept without its unsigned cast.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_FALSE(IsAlpha(c) || IsDigit(c) || IsHexDigit(c) || IsHtmlSpace(c)) << b;
    EXPECT_FALSE(IsControlOrSpace(c)) << b;
    EXPECT_EQ(ToLower(c), c) << b;
    EXPECT_EQ(ToUpper(c), c) << b;
  }
  EXPECT_TRUE(IsHtmlSpace('\f'));
  EXPECT_FALSE(IsHtmlSpace('\v'));
  EXPECT_TRUE(IsControlOrSpace('\x01') && IsControlOrSpace(' '));
  EXPECT_EQ(HexValue('f'), 15);
  EXPECT_EQ(HexValue('G'), -1);
}

TEST(Ascii, CaseFolding) {
  EXPECT_TRUE(EqualsIgnoreCase("SCRIPT", "script"));
  EXPECT_FALSE(EqualsIgnoreCase("scrip", "script"));
  // "Ж" in UTF-8 is D0 96, and must not fold into anything else.
  EXPECT_FALSE(EqualsIgnoreCase("\xD0\x96", "\xD0\xB6"));
  EXPECT_TRUE(StartsWithIgnoreCase("JavaScript:x", "javascript:"));
  EXPECT_EQ(ToLower(std::string_view("HrEf-Ж")), "href-Ж");
}

}  // namespace
}  // namespace platform::ascii
