/*
 * Checks the way from a typed query to its boolean form and back, the limits on characters and
 * words, and the set of terms to mark. Expected queries are put together with IndexTerm and
 * PairTerm, so the tests fix how parts are joined and leave the spelling of a term open.
 */
#include "platform/search/query.h"

#include <gtest/gtest.h>

#include "platform/search/terms.h"

namespace platform::search {
namespace {

// Takes the word as already folded, in lower case and with е for ё, since IndexTerm does no
// folding itself. Other forms of a word may be used, as they share a stem.
std::string T(std::string_view word) { return IndexTerm(word); }
std::string P(std::string_view a, std::string_view b) { return PairTerm(T(a), T(b)); }

TEST(Query, BooleanForm) {
  struct Case {
    const char* name;
    std::string raw, boolean;
  };
  // In the cases without any word each piece is read and dropped, which leaves an empty query. The
  // one with operators shows that +, *, ~ and < typed by a reader do not reach the database as
  // syntax.
  const Case cases[] = {
      {"one word", "Шаблоны", "+" + T("шаблон")},
      {"every word is required", "быстрые шаблоны", "+" + T("быстрые") + " +" + T("шаблоны")},
      {"a quoted phrase", "\"чистый код\" go", "+" + P("чистый", "код") + " +" + T("go")},
      {"a longer phrase", "\"очень чистый код\"",
       "+(+" + P("очень", "чистый") + " +" + P("чистый", "код") + ")"},
      {"a leading minus excludes", "шаблоны -php", "+" + T("шаблоны") + " -" + T("php")},
      {"an excluded phrase", "код -\"чистый код\"", "+" + T("код") + " -" + P("чистый", "код")},
      {"an excluded longer phrase", "код -\"очень чистый код\"",
       "+" + T("код") + " -(+" + P("очень", "чистый") + " +" + P("чистый", "код") + ")"},
      {"words joined by punctuation are a phrase", "какой-то", "+" + P("какой", "то")},
      {"an unclosed quote runs to the end", "\"чистый код", "+" + P("чистый", "код")},
      {"exclusions alone find nothing", "-php -go", ""},
      {"punctuation alone finds nothing", " ... \"\" - ", ""},
      {"boolean operators are only text", "+a* (b) ~c <d",
       "+" + T("a") + " +" + T("b") + " +" + T("c") + " +" + T("d")},
      {"ё is е", "ёлка", "+" + T("елка")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BooleanQuery(ParseQuery(c.raw)), c.boolean) << c.name;
    // The repository reads the parts back to plan the search.
    EXPECT_EQ(BooleanText(BooleanParts(c.boolean)), c.boolean) << c.name;
  }
}

TEST(Query, BooleanPartsReadBack) {
  auto parts =
      BooleanParts(BooleanQuery(ParseQuery("код \"очень чистый код\" -php -\"чистый код\"")));
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].terms, std::vector<std::string>{T("код")});
  EXPECT_FALSE(parts[0].phrase);
  EXPECT_EQ(parts[1].terms, (std::vector<std::string>{P("очень", "чистый"), P("чистый", "код")}));
  EXPECT_TRUE(parts[1].phrase);
  EXPECT_TRUE(parts[2].excluded);
  EXPECT_FALSE(parts[2].phrase);
  EXPECT_TRUE(parts[3].excluded);
  // A phrase of two words is a single pair term, so its prefix and not the number of terms makes
  // it a phrase.
  EXPECT_TRUE(parts[3].phrase);
  // Text of another form: what was read before it.
  EXPECT_EQ(BooleanParts("+qra *x").size(), 1u);
  // Above, qra is complete before the "*" stops the reading; here the group has no closing
  // parenthesis, so not even its first term is kept.
  EXPECT_TRUE(BooleanParts("+(qra").empty());
}

TEST(Query, Bounds) {
  struct Case {
    const char* name;
    std::string raw, text;
    // Counted over all parts, with each word of a phrase as one.
    size_t terms;
  };
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "слово" + std::to_string(i) + " ";
  // "я " and 198 x are 200 characters but 201 bytes. U+FFFD separates words, hence two terms. The
  // NUL case passes its length, 5, because a plain literal would end at the NUL; its trailing
  // control characters become blanks and are trimmed.
  const Case cases[] = {
      {"trimmed", "  шаблон \n", "шаблон", 1},
      {"10,000 characters keep 200", std::string(10000, 'a'), std::string(200, 'a'), 1},
      {"200 characters, not bytes", "я " + std::string(300, 'x'), "я " + std::string(198, 'x'), 2},
      {"ten words", twelve,
       "слово1 слово2 слово3 слово4 слово5 слово6 слово7 слово8 слово9 слово10", 10},
      {"the tenth word may end a phrase", "a b c d e f g h i \"j k l\"", "a b c d e f g h i \"j",
       10},
      {"a whole tenth phrase keeps its quote", "a b c d e f g h \"i j\" k",
       "a b c d e f g h \"i j\"", 10},
      {"bytes that are not UTF-8 become U+FFFD",
       "a\xff"
       "b",
       "a\uFFFDb", 2},
      {"control characters become blanks", std::string("a\0b\x1b\x7f", 5) + "c\r\n", "a b  c", 3},
  };
  for (const Case& c : cases) {
    Query q = ParseQuery(c.raw);
    EXPECT_EQ(q.text, c.text) << c.name;
    size_t terms = 0;
    for (const auto& p : q.parts) terms += p.terms.size();
    EXPECT_EQ(terms, c.terms) << c.name;
  }
}

TEST(Query, WantedTermsLeaveExclusionsOut) {
  auto wanted = WantedTerms(ParseQuery("\"чистый код\" -php шаблоны"));
  // The phrase gives its two words and no pair term.
  EXPECT_EQ(wanted, (std::set<std::string>{T("чистый"), T("код"), T("шаблоны")}));
}

}  // namespace
}  // namespace platform::search
