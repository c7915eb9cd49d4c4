/*
 * Turns a word count into whole minutes by integer division and puts the result into the Russian
 * label.
 */
#include "internal/helpers/reading_time.h"

namespace helpers {

int64_t ReadingMinutes(int64_t words) {
  // Also covers zero and negative counts, which the division would turn into 0 or less.
  if (words <= kWordsPerMinute) return 1;
  // Adding 179 first rounds up: 181 words give 360 / 180 = 2.
  return (words + kWordsPerMinute - 1) / kWordsPerMinute;
}

std::string ReadingTime(int64_t words) {
  return std::to_string(ReadingMinutes(words)) + " мин чтения";
}

}  // namespace helpers
