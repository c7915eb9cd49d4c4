/*
 * Runs the three number parsers over tables that pair a text with the outcome it must give, so the
 * grammar and the limits are pinned row by row. An accepted row compares the parsed number. A
 * refused row of ParseInt also compares the whole error text, while the other two tables check
 * only the refusal and test the error wording once after their loops.
 */
#include "platform/core/parse_int.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Both the form fields a record is filled from and the ids in administration
// paths go through this one parser, so the rule is the same for both.
TEST(ParseInt, Table) {
  // The two kinds of refusal are kept apart because their error texts differ; value counts only in
  // kValue rows and is 0 elsewhere as a filler.
  enum Want { kValue, kSyntax, kRange };
  struct Case {
    // A view carries its own length, which lets one row hold "7" followed by a NUL byte as two
    // bytes. A plain literal would end at the NUL and wrongly pass as 7.
    std::string_view in;
    Want want;
    int64_t value;
  } cases[] = {
      {"7", kValue, 7},
      {"+7", kValue, 7},
      {"-3", kValue, -3},
      {"0", kValue, 0},
      {"-0", kValue, 0},
      {"+0", kValue, 0},
      {"007", kValue, 7},
      {"9223372036854775807", kValue, INT64_MAX},
      {"+9223372036854775807", kValue, INT64_MAX},
      {"-9223372036854775808", kValue, INT64_MIN},
      {"9223372036854775808", kRange, 0},
      {"-9223372036854775809", kRange, 0},
      {"99999999999999999999999", kRange, 0},
      // Signs
      {"+", kSyntax, 0},
      {"-", kSyntax, 0},
      {"--1", kSyntax, 0},
      {"+-1", kSyntax, 0},
      {"-+1", kSyntax, 0},
      {"1-", kSyntax, 0},
      // Blanks and empty
      {"", kSyntax, 0},
      {" 7", kSyntax, 0},
      {"7 ", kSyntax, 0},
      {"\t7", kSyntax, 0},
      {"7\n", kSyntax, 0},
      {"- 7", kSyntax, 0},
      {std::string_view("7\0", 2), kSyntax, 0},
      // Not decimal digits
      {"abc", kSyntax, 0},
      {"1e3", kSyntax, 0},
      {"1.0", kSyntax, 0},
      {"0x10", kSyntax, 0},
      {"1_000", kSyntax, 0},
      {"\xd9\xa3", kSyntax, 0},  // ARABIC-INDIC DIGIT THREE
  };
  for (const auto& c : cases) {
    auto r = ParseInt(c.in);
    // A mismatch ends the test here, so the lines below never read the value of a refused input or
    // the error of an accepted one.
    ASSERT_EQ(r.ok(), c.want == kValue) << "\"" << c.in << "\"";
    if (r.ok()) {
      EXPECT_EQ(*r, c.value) << c.in;
      continue;
    }
    std::string quoted = "parsing \"" + std::string(c.in) + "\": ";
    EXPECT_EQ(r.error().text(),
              quoted + (c.want == kRange ? "value out of range" : "invalid syntax"));
  }
}

TEST(ParseUnsigned, Table) {
  struct Case {
    std::string_view in;
    // The limit is inclusive: with 65535, "65535" is accepted and "65536" refused, though both
    // would fit in the result type.
    uint64_t max;
    bool ok;
    uint64_t value;
    // Decimal rows leave this out and get 10; the hexadecimal rows give it as a fifth value. The
    // base changes what fits: "100" in base 16 is 256, one more than its limit of 255.
    int base = 10;
  } cases[] = {
      {"0", UINT64_MAX, true, 0},
      {"0080", 65535, true, 80},
      {"65535", 65535, true, 65535},
      {"65536", 65535, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"4294967296", UINT32_MAX, false, 0},
      {"", UINT64_MAX, false, 0},
      {"+1", UINT64_MAX, false, 0},
      {"-0", UINT64_MAX, false, 0},
      {" 1", UINT64_MAX, false, 0},
      {"1 ", UINT64_MAX, false, 0},
      {"0x10", UINT64_MAX, false, 0},
      {"1k", UINT64_MAX, false, 0},
      {"\xD9\xA1", UINT64_MAX, false, 0},  // ARABIC-INDIC DIGIT ONE is no ASCII digit
      {"12abc", UINT64_MAX, false, 0},
      // Base 16, as the kernel writes its tables: digits in either case, no prefix.
      {"0A", UINT64_MAX, true, 10, 16},
      {"ff", 255, true, 255, 16},
      {"FfFf", UINT64_MAX, true, 65535, 16},
      {"100", 255, false, 0, 16},
      {"ffffffffffffffff", UINT64_MAX, true, UINT64_MAX, 16},
      {"10000000000000000", UINT64_MAX, false, 0, 16},
      {"0x0A", UINT64_MAX, false, 0, 16},
      {"g", UINT64_MAX, false, 0, 16},
      {"-1", UINT64_MAX, false, 0, 16},
      {"", UINT64_MAX, false, 0, 16},
      {"ab", UINT64_MAX, false, 0, 10},
  };
  for (const auto& c : cases) {
    auto r = ParseUnsigned(c.in, c.max, c.base);
    ASSERT_EQ(r.ok(), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(*r, c.value) << c.in;
    }
  }
  EXPECT_EQ(ParseUnsigned("12x").error().text(), "parsing \"12x\": invalid syntax");
  EXPECT_EQ(ParseUnsigned("70000", 65535).error().text(), "parsing \"70000\": value out of range");
}

TEST(ParseDecimal, Table) {
  struct Case {
    std::string_view in;
    double value;
  } read[] = {
      {"255", 255},   {"0.52", 0.52}, {"12345.67", 12345.67},
      {"-1.5", -1.5}, {"+2", 2},      {"007.50", 7.5},
  };
  for (const auto& c : read) {
    auto r = ParseDecimal(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    // Fractions such as 0.52 have no exact binary form, so the comparison allows a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(*r, c.value) << c.in;
  }
  // No exponent, no special values, no bare dot, no blanks, no comma, nothing after.
  for (std::string_view in : {"", "-", ".5", "5.", "1.2.3", "1e3", "inf", "nan", "0x1p3", " 1",
                              "1 ", "1,5", "12abc", "--1"}) {
    EXPECT_FALSE(ParseDecimal(in).ok()) << "\"" << in << "\"";
  }
  EXPECT_EQ(ParseDecimal("1e3").error().text(), "parsing \"1e3\": invalid syntax");
  // A one and 400 zeros is well-formed but far above the largest double, about 1.8e308, so only
  // the range check can refuse it.
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(ParseDecimal(huge).error().text(), "parsing \"" + huge + "\": value out of range");
}

}  // namespace
}  // namespace platform
