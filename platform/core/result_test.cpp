/*
 * Checks that Result and Status carry either a value or an error, and that the two macros pass
 * errors up and values on. Half fails on odd numbers and feeds the other helpers, so one odd
 * argument shows an error travelling through a caller. Counted keeps its tally in a static member
 * shared by the tests, which set it to zero just before the part they measure.
 */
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

// Counts its copies, to show what the macros copy.
struct Counted {
  static inline int copies = 0;
  Counted() = default;
  Counted(const Counted&) { ++copies; }
  // Moves leave the tally alone, so a count of zero means that values were only moved or bound by
  // reference.
  Counted(Counted&&) = default;
  Counted& operator=(const Counted&) {
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) = default;
};

Status TestNamed(const Result<Counted>& r) {
  PLATFORM_TRY(r);
  return Ok();
}

Result<int> SumOfHalves(int a, int b) {
  PLATFORM_ASSIGN_OR_RETURN(int x, Half(a));
  int y = 0;
  // Here the macro assigns to an existing variable, where the line above declares one. For 4 and 6
  // the halves are 2 and 3, giving 5.
  PLATFORM_ASSIGN_OR_RETURN(y, Half(b));
  return x + y;
}

Result<Counted> Moved() {
  PLATFORM_ASSIGN_OR_RETURN(Counted c, Result<Counted>(Counted{}));
  return c;
}

TEST(Result, TryBindsANamedResultWithoutCopyingIt) {
  Result<Counted> r{Counted{}};
  Counted::copies = 0;
  EXPECT_TRUE(TestNamed(r).ok());
  EXPECT_EQ(Counted::copies, 0);
  EXPECT_FALSE(TestNamed(Result<Counted>(Error("gone"))).ok());
}

TEST(Result, AssignOrReturnMovesTheValueOrReturnsTheError) {
  EXPECT_EQ(*SumOfHalves(4, 6), 5);
  auto first = SumOfHalves(3, 6);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().text(), "odd");
  EXPECT_FALSE(SumOfHalves(4, 5).ok());
  Counted::copies = 0;
  EXPECT_TRUE(Moved().ok());
  EXPECT_EQ(Counted::copies, 0);
}

TEST(Error, IdentitySurvivesCopiesButNotEqualTexts) {
  static const Error kSentinel("no rows");
  Error copy = kSentinel;
  Result<int> carried = copy;
  EXPECT_TRUE(carried.error().Is(kSentinel));
  // Is compares identity, not wording: a copy of the sentinel matches even after passing through a
  // Result, but a second Error with the same text does not.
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
