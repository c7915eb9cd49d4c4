/*
 * Checks the words and folded forms that SplitWords finds, then that its offsets cut the original
 * spelling out of the text.
 */
#include "platform/search/words.h"

#include <gtest/gtest.h>

namespace platform::search {
namespace {

std::vector<std::string> Folded(std::string_view text) {
  std::vector<std::string> out;
  for (const Word& w : SplitWords(text)) out.push_back(w.folded);
  return out;
}

TEST(Words, SplitAndFold) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;
  };
  // In "C++20" the plus signs separate, which leaves "c" and "20". The literal after \xff is split
  // in two because "cd" would otherwise be read as more hex digits; the final \xd0 begins a
  // sequence that never ends, so it separates too.
  const Case cases[] = {
      {"case and ё do not matter", "Ёлка ЁЖИК Ёж", {"елка", "ежик", "еж"}},
      {"punctuation separates",
       "слово,слово!«кавычки»—тире",
       {"слово", "слово", "кавычки", "тире"}},
      {"hyphen separates", "какой-то", {"какой", "то"}},
      {"digits belong to words", "C++20 и utf8", {"c", "20", "и", "utf8"}},
      {"stress mark and soft hyphen stay inside", "за\u0301мок шаб\u00ADлон", {"замок", "шаблон"}},
      {"bytes that are not UTF-8 separate",
       "ab\xff"
       "cd\xd0",
       {"ab", "cd"}},
      {"other scripts are letters too", "Straße ΑΒΓ", {"straße", "αβγ"}},
      {"nothing but separators", " ,.;-— ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Folded(c.text), c.words) << c.name;
}

TEST(Words, OffsetsPointIntoTheText) {
  const std::string text = "«Шаблоны», сказал он.";
  auto words = SplitWords(text);
  ASSERT_EQ(words.size(), 3u);
  // Offsets count bytes: "«" takes two, so the first word runs from 2 to 16.
  EXPECT_EQ(text.substr(words[0].begin, words[0].end - words[0].begin), "Шаблоны");
  EXPECT_EQ(text.substr(words[2].begin, words[2].end - words[2].begin), "он");
}

}  // namespace
}  // namespace platform::search
