/*
 * Checks the rules that tie words to index terms: the listed forms of a word share one term, terms
 * fit a narrow ASCII token pattern, scripts stay apart, and a text becomes a stream of terms and
 * neighbour pairs. Most expected values are themselves built with IndexTerm and PairTerm, so the
 * tests pin relations between the functions and not the spelling of a term.
 */
#include "platform/search/terms.h"

#include <gtest/gtest.h>

#include <regex>

namespace platform::search {
namespace {

TEST(Terms, EveryFormOfAWordGivesOneTerm) {
  struct Case {
    const char* name;
    std::vector<std::string> forms;
  };
  const Case cases[] = {
      {"noun cases", {"шаблон", "шаблона", "шаблоны", "шаблонами", "шаблонов", "шаблону"}},
      {"feminine noun", {"база", "базы", "базе", "базой", "базами"}},
      {"adjective", {"быстрый", "быстрая", "быстрого", "быстрыми"}},
      {"verb", {"искать", "искал", "искала"}},
      {"english plural and -ing", {"template", "templates", "templating"}},
      {"english verb", {"run", "runs", "running"}},
  };
  for (const Case& c : cases) {
    for (const std::string& form : c.forms)
      EXPECT_EQ(IndexTerm(form), IndexTerm(c.forms[0])) << c.name << ": " << form;
  }
}

TEST(Terms, EveryTermIsOneTokenOfTheDefaultParser) {
  // regex_match must cover the whole term, so even the one-letter "я" has to give at least three
  // characters, and 300 letters have to be cut to 84 or fewer.
  const std::regex token("[a-z0-9]{3,84}");
  const std::string long_word(300, 'a');
  for (std::string word :
       {"я", "в", "a", "the", "and", "with", "съёмка", "2024", "straße", "αβγ", "ъыь", "я\u0301"}) {
    EXPECT_TRUE(std::regex_match(IndexTerm(word), token)) << word << " -> " << IndexTerm(word);
  }
  EXPECT_TRUE(std::regex_match(IndexTerm(long_word), token));
  EXPECT_EQ(IndexTerm(long_word).size(), kMaxTermBytes);
}

TEST(Terms, ScriptsNeverMeet) {
  // The Cyrillic letters are spelled with Latin ones: a prefix keeps them apart.
  EXPECT_NE(IndexTerm("код"), IndexTerm("kod"));
  EXPECT_NE(IndexTerm("абв"), IndexTerm("abv"));
  EXPECT_NE(IndexTerm("ab"), IndexTerm("ав"));
}

TEST(Terms, IndexTermsFollowTheWordsWithTheirPairs) {
  const std::string a = IndexTerm("шаблоны"), b = IndexTerm("и"), c = IndexTerm("the");
  // A pair comes right after its second word: a, b, (a,b), c, (b,c). The comma between the first
  // two words does not break their pair.
  EXPECT_EQ(IndexTerms("Шаблоны, и the!"),
            a + " " + b + " " + PairTerm(a, b) + " " + c + " " + PairTerm(b, c));
  EXPECT_EQ(IndexTerms("Шаблоны"), a);
  EXPECT_EQ(IndexTerms(" — "), "");
  // Pairs of the longest terms stay one token, and tell their order.
  const std::string long_term = IndexTerm(std::string(300, 'a'));
  EXPECT_EQ(PairTerm(long_term, long_term).size(), kMaxTermBytes);
  EXPECT_NE(PairTerm(a, b), PairTerm(b, a));
}

TEST(Terms, WordTermsAreDistinctAndLeavePairsOut) {
  const std::string terms = IndexTerms("Код и код, и шаблон");
  // The expected order is not that of the text, which begins with "Код", and the repeated words
  // appear once.
  EXPECT_EQ(WordTerms(terms),
            (std::vector<std::string>{IndexTerm("и"), IndexTerm("код"), IndexTerm("шаблон")}));
  EXPECT_TRUE(IsPairTerm(PairTerm(IndexTerm("и"), IndexTerm("код"))));
  EXPECT_FALSE(IsPairTerm(IndexTerm("код")));
  EXPECT_TRUE(WordTerms("").empty());
  EXPECT_EQ(WordTerms(" qra  qrb "), (std::vector<std::string>{"qra", "qrb"}));
}

}  // namespace
}  // namespace platform::search
