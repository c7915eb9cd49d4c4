#include "internal/services/config/mail_limiter.h"

#include <gtest/gtest.h>

#include <string>

namespace services::config {
namespace {

using std::chrono::seconds;
const MailLimiter::Clock::time_point t0{};

struct Step {
  const char* key;
  int at;              // seconds after t0
  bool mailed;         // what Admit answers
  uint64_t unsent;     // the count reported in the mail
  bool fails = false;  // the mail then fails
};

void Play(MailLimiter& l, std::initializer_list<Step> steps) {
  int i = 0;
  for (const Step& s : steps) {
    uint64_t unsent = 99;
    bool mailed = l.Admit(s.key, &unsent, t0 + seconds(s.at));
    EXPECT_EQ(mailed, s.mailed) << "step " << i << " " << s.key << " at " << s.at;
    if (mailed) EXPECT_EQ(unsent, s.unsent) << "step " << i;
    if (mailed && s.fails) l.Failed(unsent, t0 + seconds(s.at));
    ++i;
  }
}

TEST(MailLimiter, TheSameErrorOncePerWindowAndTheCountInTheNextMail) {
  MailLimiter l(seconds(10));
  Play(l, {
              {"405 Method Not Allowed", 0, true, 0},
              {"405 Method Not Allowed", 1, false, 0},
              {"405 Method Not Allowed", 9, false, 0},
              {"500 disk full", 9, true, 2},  // another error goes out with the count
              {"405 Method Not Allowed", 10, true, 0},
              {"500 disk full", 11, false, 0},
              {"500 disk full", 19, true, 1},
          });
}

TEST(MailLimiter, AtMostTwentyAMinuteInAll) {
  MailLimiter l(seconds(60));
  for (size_t i = 0; i < MailLimiter::kMaxPerMinute; ++i) {
    uint64_t unsent = 0;
    EXPECT_TRUE(l.Admit("e" + std::to_string(i), &unsent, t0 + seconds(i)));
  }
  Play(l, {
              {"another", 30, false, 0},
              {"more", 59, false, 0},
              {"again", 60, true, 2},  // the first of the twenty is a minute old
              {"and", 60, false, 0},
          });
}

TEST(MailLimiter, AFailedMailPausesAllMailForAMinute) {
  MailLimiter l(seconds(5));
  Play(l, {
              {"a", 0, true, 0, true},
              {"b", 1, false, 0},
              {"c", 59, false, 0},
              // The failed one, the one it would have reported, and the two in the pause.
              {"d", 60, true, 3},
          });
  MailLimiter again(seconds(5));
  Play(again, {{"x", 0, true, 0}, {"x", 1, false, 0}, {"y", 2, true, 1, true}, {"z", 62, true, 2}});
}

TEST(MailLimiter, ZeroTurnsEveryBoundOff) {
  MailLimiter l(seconds(0));
  for (int i = 0; i < 100; ++i) {
    uint64_t unsent = 1;
    EXPECT_TRUE(l.Admit("same", &unsent, t0));
    EXPECT_EQ(unsent, 0u);
    l.Failed(0, t0);
  }
}

}  // namespace
}  // namespace services::config
