#include "platform/core/keyed_window.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::seconds;
const KeyedWindow::Clock::time_point t0{};

TEST(KeyedWindow, CountsWithinTheWindowAndForgetsItAfter) {
  KeyedWindow w(seconds(60), 100);
  EXPECT_EQ(w.Find("a", t0), nullptr);
  w.Add("a", t0);
  w.Add("a", t0 + seconds(30));
  w.Add("b", t0 + seconds(59));
  ASSERT_NE(w.Find("a", t0 + seconds(59)), nullptr);
  EXPECT_EQ(w.Find("a", t0 + seconds(59))->count, 2u);
  EXPECT_EQ(w.Closes(*w.Find("a", t0 + seconds(59))), t0 + seconds(60));
  // The window is measured from its first event, not its last.
  EXPECT_EQ(w.Find("a", t0 + seconds(60)), nullptr);
  EXPECT_EQ(w.size(), 1u);  // only b is left
  KeyedWindow::Window& again = w.Add("a", t0 + seconds(61));
  EXPECT_EQ(again.count, 1u);
  EXPECT_EQ(again.opened, t0 + seconds(61));
  EXPECT_EQ(w.Find("b", t0 + seconds(119)), nullptr);
  EXPECT_EQ(w.size(), 1u);
}

TEST(KeyedWindow, HoldsAtMostMaxKeysDroppingTheOldest) {
  KeyedWindow w(seconds(60), 3);
  for (int i = 0; i < 10000; ++i) w.Add("k" + std::to_string(i), t0);
  EXPECT_EQ(w.size(), 3u);
  EXPECT_EQ(w.Find("k9996", t0), nullptr);
  for (const char* k : {"k9997", "k9998", "k9999"}) EXPECT_NE(w.Find(k, t0), nullptr) << k;
  // A key counted again keeps its place among the oldest.
  w.Add("k9997", t0 + seconds(1));
  w.Add("new", t0 + seconds(1));
  EXPECT_EQ(w.Find("k9997", t0 + seconds(1)), nullptr);
  EXPECT_NE(w.Find("new", t0 + seconds(1)), nullptr);
}

}  // namespace
}  // namespace platform
