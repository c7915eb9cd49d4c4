// A snippet of a result's text: a window of words around the first word that a
// query's terms match, cut into parts that are marked (a matched word) or not, so
// that the page prints the marks itself and escapes every part as text.
//
//   for (const SnippetPart& p : MakeSnippet(text, WantedTerms(query))) ...
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::search {

struct SnippetPart {
  std::string text;
  bool marked = false;
};

inline constexpr size_t kSnippetWords = 30;

// At most `words` words of text, starting a few words before the first one whose
// index term is in terms (at the start when none is), with "…" where the text goes
// on before or after. Every word of the window that terms match is a marked part.
// Only words that begin as a term's stem does are stemmed, so a long text costs
// little more than reading it.
std::vector<SnippetPart> MakeSnippet(std::string_view text, const std::set<std::string>& terms,
                                     size_t words = kSnippetWords);

}  // namespace platform::search
