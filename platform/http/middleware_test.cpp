#include "platform/http/middleware.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(Base64Test, StandardWithPadding) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"", ""},
      {"dXNlcjpwYXNz", "user:pass"},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YQ", std::nullopt},    // padding is required
      {"YQ=a", std::nullopt},  // data after padding
      {"Y===", std::nullopt},
      {"YR==", std::nullopt},      // stray bits below the padding
      {"dXNl-jpw", std::nullopt},  // URL alphabet is not standard
      {"dXNl cjpw", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace platform::http
