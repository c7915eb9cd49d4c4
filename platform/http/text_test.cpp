/*
 * Checks comma-separated header lists at two levels: the scan that hands each entry to a callback,
 * and the token lookup that answers whether one entry equals a given word. The scan is observed
 * through callbacks that record what they receive, and their return value decides whether it goes
 * on. Most checks are table rows whose input is printed on failure.
 */
#include "platform/http/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform::http {
namespace {

// The entries of a comma-separated list as the scan yields them.
std::vector<std::string> Entries(std::string_view list) {
  std::vector<std::string> out;
  AnyListEntry(list, [&out](std::string_view e) {
    // Copied into a string, so the result doesn't depend on the list's storage; answering false
    // keeps the scan going to the end.
    out.emplace_back(e);
    return false;
  });
  return out;
}

TEST(ListEntries, TrimsBlanksAndSkipsEmptyEntries) {
  struct Case {
    std::string_view list;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {",,", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {" a , \tb\t,c ", {"a", "b", "c"}},
      {",a,,b,", {"a", "b"}},
      {"203.0.113.7, 10.0.0.1", {"203.0.113.7", "10.0.0.1"}},
      {"a b, c", {"a b", "c"}},  // inner blanks belong to the entry
      {"a;q=1, b", {"a;q=1", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Entries(c.list), c.entries) << '"' << c.list << '"';
}

TEST(ListEntries, StopsAtTheFirstEntryThatAnswersTrue) {
  std::vector<std::string_view> seen;
  bool found = AnyListEntry("a, b, c", [&seen](std::string_view e) {
    seen.push_back(e);
    return e == "b";
  });
  EXPECT_TRUE(found);
  // With "c" absent, the scan must have ended at the match, not merely remembered it.
  EXPECT_EQ(seen, (std::vector<std::string_view>{"a", "b"}));
}

// "closed" and "close-ish" hold the token only as a prefix, so a plain substring search would fail
// these rows.
TEST(HasListToken, MatchesWholeEntriesLetterCaseAside) {
  struct Case {
    std::string_view list, token;
    bool has;
  };
  const Case cases[] = {
      {"close", "close", true},
      {"Keep-Alive, Upgrade", "keep-alive", true},
      {"upgrade,CLOSE", "close", true},
      {"  close  ", "close", true},
      {"closed", "close", false},
      {"close-ish, x", "close", false},
      {"", "close", false},
      {"a,,b", "", false},  // an empty token is never held
      {"Accept-Encoding, Origin", "origin", true},
      {"Accept-Encoding", "Origin", false},
      {"kéep-alive", "keep-alive", false},  // bytes above 0x7F are not folded
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasListToken(c.list, c.token), c.has) << '"' << c.list << "\" " << c.token;
}

}  // namespace
}  // namespace platform::http
