// Small UTF-8 helpers.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::validator {

// The number of Unicode code points in a UTF-8 text: every byte that does not continue a
// sequence starts one.
inline size_t CountCodePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace platform::validator
