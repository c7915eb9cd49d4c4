#include "platform/core/result.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

Result<int> Half(int n) {
  if (n % 2) return Error("odd");
  return n / 2;
}

Status Chain(int n) {
  PLATFORM_TRY(Half(n));
  return Ok();
}

TEST(Result, HoldsValueOrError) {
  auto r = Half(4);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 2);
  auto e = Half(3);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().text(), "odd");
  EXPECT_FALSE(Chain(3).ok());
  EXPECT_TRUE(Chain(2).ok());
}

TEST(Error, IdentitySurvivesCopiesButNotEqualTexts) {
  static const Error kSentinel("no rows");
  Error copy = kSentinel;
  Result<int> carried = copy;
  EXPECT_TRUE(carried.error().Is(kSentinel));
  EXPECT_FALSE(Error("no rows").Is(kSentinel));
}

TEST(Error, HttpCarriesStatus) {
  Error e = Error::Http(404, "Not Found");
  EXPECT_TRUE(e.is_http());
  EXPECT_EQ(e.code(), 404);
  EXPECT_FALSE(Error("x").is_http());
  EXPECT_EQ(Error("x").code(), 0);
}

}  // namespace
}  // namespace platform
