// How long an article takes to read, as cards and article pages show it.
#pragma once

#include <cstdint>
#include <string>

namespace helpers {

// Words a reader reads in a minute.
inline constexpr int64_t kWordsPerMinute = 180;

// Whole minutes to read that many words, rounded up, at least 1.
int64_t ReadingMinutes(int64_t words);

// "N мин чтения" for that many words.
std::string ReadingTime(int64_t words);

}  // namespace helpers
