/*
 * Checks Escaped() against a table of inputs under three rules, then checks through Format() that
 * a finished log line holds no raw control characters. The rules differ in what they keep:
 * kMessage leaves quotes and well-formed UTF-8 readable, kQuoted does not, and kField also turns
 * spaces into \x20.
 */
#include "platform/log/escape.h"

#include <gtest/gtest.h>

#include "platform/log/log.h"

namespace platform::log {
namespace {

struct Case {
  const char* name;
  std::string in;
  Escape rule;
  std::string want;
};

TEST(Escape, Table) {
  // In the raw strings of the last column \x09 is four visible characters, not a tab. The NUL row
  // passes its length, 4, because a plain literal would end at the NUL; the C1 row is split so
  // that the b is not read as another hex digit.
  const Case cases[] = {
      {"plain text is kept", "GET /a?b=1", Escape::kQuoted, "GET /a?b=1"},
      {"quote and backslash in a quoted field", "a\"b\\c", Escape::kQuoted, R"(a\"b\\c)"},
      {"space in an unquoted field", "1.2.3.4 - evil", Escape::kField, R"(1.2.3.4\x20-\x20evil)"},
      {"controls and non-ASCII in the access log", "\t\xff\r\n\xd0\x9f", Escape::kQuoted,
       R"(\x09\xff\x0d\x0a\xd0\x9f)"},
      {"a mail server's reply with line ends and a terminal escape",
       "554 no\r\n2026/01/01 00:00:00 forged\x1b[2J", Escape::kMessage,
       R"(554 no\x0d\x0a2026/01/01 00:00:00 forged\x1b[2J)"},
      {"Russian text stays readable", "Ошибка: \"нет\"", Escape::kMessage, "Ошибка: \"нет\""},
      {"backslash in a message", "C:\\x", Escape::kMessage, R"(C:\\x)"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), Escape::kMessage, R"(a\x00b\x7f)"},
      {"a C1 control in UTF-8",
       "a\xc2\x9b"
       "b",
       Escape::kMessage, R"(a\xc2\x9bb)"},
      {"a lone lead byte, a cut sequence, a stray continuation", "\xd0 \xe2\x82 \x80",
       Escape::kMessage, R"(\xd0 \xe2\x82 \x80)"},
      {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", Escape::kMessage,
       R"(\xc0\xaf\xed\xa0\x80)"},
      {"four-byte UTF-8 is kept", "\xf0\x9f\x98\x80", Escape::kMessage, "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Escaped(c.in, c.rule), c.want) << c.name;
}

TEST(Escape, EveryLogLineIsOneLine) {
  // Neither check looks at the date, so the local time zone does not matter here.
  std::string line = Format(0, "smtp: 250-ok\r\n\x1b]0;title\x07");
  EXPECT_EQ(line.find_first_of("\r\n\x1b\x07"), std::string::npos) << line;
  EXPECT_NE(line.find(R"(250-ok\x0d\x0a\x1b]0;title\x07)"), std::string::npos) << line;
}

}  // namespace
}  // namespace platform::log
