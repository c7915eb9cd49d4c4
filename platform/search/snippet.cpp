/*
 * Cuts a window of words out of a text and splits it into marked and plain parts. MakeSnippet
 * splits the text into words, asks a Matcher for the first hit to place the window, then asks
 * again for each word inside it to set the marks. The Matcher remembers its answers, so the second
 * pass stems nothing anew.
 */
#include "platform/search/snippet.h"

#include <algorithm>
#include <map>

#include "platform/search/terms.h"
#include "platform/search/words.h"

namespace platform::search {
namespace {

// Once a match lies this many words in, the window has to be longer than this to reach it.
constexpr size_t kWordsBefore = 8;

// The first character of the stem a term spells (see terms.h), as UTF-8; "" when
// the term is not one IndexTerm makes.
std::string FirstChar(std::string_view term) {
  if (term.size() < 3) return "";
  std::string stem;
  if (term.starts_with("qr")) {
    char c = term[2];
    // Undoes the letter mapping of terms.cpp: "a".."z" are 0 to 25 and "0".."5" are 26 to 31. A
    // term that starts "qry" gives 24, which is "ш".
    int n = c >= 'a' && c <= 'z' ? c - 'a' : c - '0' + 26;
    AppendUtf8(stem, U'а' + static_cast<char32_t>(n));
  } else if (term.starts_with("qe")) {
    stem = term.substr(2, 1);
  } else if (term.starts_with("qx")) {
    auto hex = [](char h) { return h <= '9' ? h - '0' : h - 'a' + 10; };
    // Four bytes are the longest UTF-8 character; the cut below drops what belongs to the next
    // one.
    for (size_t i = 2; i + 1 < term.size() && stem.size() < 4; i += 2)
      stem += static_cast<char>(hex(term[i]) * 16 + hex(term[i + 1]));
  }
  size_t end = 0;
  NextCodePoint(stem, end);
  return stem.substr(0, end);
}

// Tells the words that terms match. Both stemmers keep a word's first character,
// so only words that begin as one of the stems does are stemmed, each distinct
// word once.
class Matcher {
 public:
  explicit Matcher(const std::set<std::string>& terms) : terms_(terms) {
    for (const std::string& t : terms) firsts_.insert(FirstChar(t));
  }

  bool Matches(const Word& w) {
    size_t end = 0;
    NextCodePoint(w.folded, end);
    if (!firsts_.contains(std::string_view(w.folded).substr(0, end))) return false;
    auto it = seen_.find(w.folded);
    if (it != seen_.end()) return it->second;
    bool hit = terms_.contains(IndexTerm(w.folded));
    seen_.emplace(w.folded, hit);
    return hit;
  }

 private:
  // Only a reference, so the set must outlive the matcher.
  const std::set<std::string>& terms_;
  std::set<std::string, std::less<>> firsts_;
  std::map<std::string, bool, std::less<>> seen_;
};

void AddPart(std::vector<SnippetPart>& parts, std::string_view text, bool marked) {
  if (text.empty()) return;
  // Plain neighbours are joined, such as the leading "… " and the text after it; marked words stay
  // apart.
  if (!marked && !parts.empty() && !parts.back().marked) {
    parts.back().text += text;
    return;
  }
  parts.push_back({std::string(text), marked});
}

}  // namespace

std::vector<SnippetPart> MakeSnippet(std::string_view text, const std::set<std::string>& terms,
                                     size_t words) {
  Matcher matcher(terms);
  std::vector<Word> all = SplitWords(text);
  size_t first = all.size();
  for (size_t i = 0; i < all.size() && first == all.size(); ++i)
    if (matcher.Matches(all[i])) first = i;
  // first == all.size() means no match, and the window starts at the top. A match at index 11
  // starts it at 3; with 10 words it ends before index 13.
  const size_t start = first == all.size() || first < kWordsBefore ? 0 : first - kWordsBefore;
  const size_t end = std::min(all.size(), start + words);

  std::vector<SnippetPart> parts;
  if (start > 0) AddPart(parts, "… ", false);
  // A window from the top keeps what stands before the first word, such as an opening "<"; a later
  // one starts at its first word.
  size_t at = start == 0 ? 0 : all[start].begin;
  for (size_t i = start; i < end; ++i) {
    if (!matcher.Matches(all[i])) continue;
    AddPart(parts, text.substr(at, all[i].begin - at), false);
    AddPart(parts, text.substr(all[i].begin, all[i].end - all[i].begin), true);
    at = all[i].end;
  }
  // When the last word is in the window, the punctuation after it is kept too. This also covers a
  // text without words, where there is no all[end - 1].
  const size_t stop = end == all.size() ? text.size() : all[end - 1].end;
  if (at < stop) AddPart(parts, text.substr(at, stop - at), false);
  if (end < all.size()) AddPart(parts, " …", false);
  return parts;
}

}  // namespace platform::search
