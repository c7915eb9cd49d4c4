// Words of a UTF-8 text as search sees them.
//
// A word is a run of letters and digits (Unicode classes, not only ASCII); every
// other character separates words, except the soft hyphen and the combining acute
// accent (the stress mark of Russian texts), which are skipped inside a word. A
// word's folded form is its lower case with "ё" read as "е", so that case and the
// two spellings of that letter never matter. Bytes that are not UTF-8 separate
// words.
//
//   for (const Word& w : SplitWords(text)) ... w.folded, text.substr(w.begin, w.end - w.begin)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::search {

struct Word {
  size_t begin = 0;    // byte offset of the word's first character in the text
  size_t end = 0;      // byte offset just past its last character
  std::string folded;  // lower case, "ё" as "е"
};

// The words of text in order.
std::vector<Word> SplitWords(std::string_view text);

// Calls fn(const Word&) for each word of text, in order, without collecting them.
template <class Fn>
void ForEachWord(std::string_view text, Fn&& fn);

// Decodes one code point of s at i and moves i past it; U+FFFD for a byte that
// starts no valid UTF-8 sequence (i then moves by one byte).
char32_t NextCodePoint(std::string_view s, size_t& i);

// Appends c encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// How a character takes part in a word.
enum class WordChar { kSeparator, kPart, kIgnored };
WordChar ClassifyChar(char32_t c);

// The folded form of a character of a word.
char32_t FoldChar(char32_t c);

template <class Fn>
void ForEachWord(std::string_view text, Fn&& fn) {
  Word w;
  bool in_word = false;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    char32_t c = NextCodePoint(text, i);
    WordChar kind = c == U'\uFFFD' ? WordChar::kSeparator : ClassifyChar(c);
    if (kind == WordChar::kPart) {
      if (!in_word) {
        w.begin = at;
        w.folded.clear();
        in_word = true;
      }
      AppendUtf8(w.folded, FoldChar(c));
      w.end = i;
    } else if (kind == WordChar::kSeparator && in_word) {
      in_word = false;
      fn(static_cast<const Word&>(w));
    }
  }
  if (in_word) fn(static_cast<const Word&>(w));
}

}  // namespace platform::search
