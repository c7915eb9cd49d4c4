/*
 * Checks snippets from a typed query to the finished parts, shown as one string with marked words
 * in brackets. The query goes through ParseQuery and WantedTerms as in real use, so folding,
 * stemming and exclusions take part in the result.
 */
#include "platform/search/snippet.h"

#include <gtest/gtest.h>

#include "platform/search/query.h"

namespace platform::search {
namespace {

// The parts as text with the marks in brackets.
std::string Show(const std::vector<SnippetPart>& parts) {
  std::string out;
  for (const auto& p : parts) out += p.marked ? "[" + p.text + "]" : p.text;
  return out;
}

std::string Snip(std::string_view text, std::string_view query, size_t words = kSnippetWords) {
  return Show(MakeSnippet(text, WantedTerms(ParseQuery(query)), words));
}

TEST(Snippet, MarksAndWindow) {
  struct Case {
    const char* name;
    std::string text, query;
    size_t words;
    std::string snippet;
  };
  // In the window case the match is the twelfth word: eight words before it are kept, three are
  // cut, and of the two after it one still fits into 10, so both ends get "…". Without a match
  // only the end does.
  const Case cases[] = {
      {"every form is marked", "Шаблон, шаблона и ШАБЛОНАМИ — не шаблонный, не шаблонизатор.",
       "шаблоны", 30, "[Шаблон], [шаблона] и [ШАБЛОНАМИ] — не [шаблонный], не шаблонизатор."},
      {"ё in the text", "Ёлки и елка", "елки", 30, "[Ёлки] и [елка]"},
      {"phrase words are marked one by one", "чистый код и код чистый", "\"чистый код\"", 30,
       "[чистый] [код] и [код] [чистый]"},
      {"excluded words are not marked", "php и go", "go -php", 30, "php и [go]"},
      {"a window around the first match",
       "один два три четыре пять шесть семь восемь девять десять одиннадцать шаблон конец хвост",
       "шаблон", 10, "… четыре пять шесть семь восемь девять десять одиннадцать [шаблон] конец …"},
      {"no match: the start", "один два три четыре", "слон", 2, "один два …"},
      {"markup-like text stays text", "<script> & шаблон", "шаблон", 30, "<script> & [шаблон]"},
      {"an empty text", "", "шаблон", 30, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Snip(c.text, c.query, c.words), c.snippet) << c.name;
}

}  // namespace
}  // namespace platform::search
