// The request methods the server serves.
#pragma once

#include <array>
#include <string_view>

namespace platform::http {

inline constexpr size_t kMethodCount = 9;
// In the order used for "Allow" headers.
inline constexpr std::array<std::string_view, kMethodCount> kMethods = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"};
inline constexpr int kGet = 0;
inline constexpr int kHead = 1;
inline constexpr int kOptions = 6;

// The position of method (exact, upper case) in kMethods; -1 for any other text.
inline int MethodIndex(std::string_view method) {
  for (size_t i = 0; i < kMethodCount; ++i)
    if (kMethods[i] == method) return static_cast<int>(i);
  return -1;
}

}  // namespace platform::http
