/*
 * Checks the finished label rather than the bare number, on both sides of the rounding step and
 * for zero and negative counts.
 */
#include "internal/helpers/reading_time.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

TEST(ReadingTime, MinutesAtOneHundredEightyWordsRoundedUpAtLeastOne) {
  struct Case {
    const char* name;
    int64_t words;
    const char* want;
  } cases[] = {
      {"no words", 0, "1 мин чтения"},
      {"one word", 1, "1 мин чтения"},
      {"a minute's words", 180, "1 мин чтения"},
      {"one word more", 181, "2 мин чтения"},
      {"two minutes", 360, "2 мин чтения"},
      {"a long article", 1801, "11 мин чтения"},
      {"a count gone wrong", -5, "1 мин чтения"},
  };
  // 1801 words are one past ten full minutes: (1801 + 179) / 180 = 11.
  for (const auto& c : cases) EXPECT_EQ(ReadingTime(c.words), c.want) << c.name;
}

}  // namespace
}  // namespace helpers
