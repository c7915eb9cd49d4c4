/*
 * Turns folded words into index terms and texts into strings of such terms. A word's script is
 * found first, since it picks both the stemmer and the prefix; the stem is then spelled in plain
 * letters and digits. IndexTerms adds a pair term for each two neighbouring words, and WordTerms
 * takes such a string apart again without the pairs.
 */
#include "platform/search/terms.h"

#include <libstemmer.h>

#include <algorithm>
#include <memory>

#include "platform/search/words.h"

namespace platform::search {
namespace {

enum class Script { kCyrillic, kLatin, kOther };

// A folded word is Cyrillic when all of it is "а".."я", Latin when all of it is
// "a".."z" and digits.
Script ScriptOf(std::string_view folded) {
  // Both hold until a character rules them out, so digits alone are Latin and a mix of the two
  // alphabets is neither. "ё" lies outside "а".."я", so it must have been folded to "е" before.
  bool cyrillic = true, latin = true;
  size_t i = 0;
  while (i < folded.size() && (cyrillic || latin)) {
    char32_t c = NextCodePoint(folded, i);
    cyrillic = cyrillic && c >= U'а' && c <= U'я';
    latin = latin && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
  }
  if (cyrillic) return Script::kCyrillic;
  return latin ? Script::kLatin : Script::kOther;
}

struct StemmerFree {
  void operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }
};
using StemmerPtr = std::unique_ptr<sb_stemmer, StemmerFree>;

// A stemmer keeps its working state in itself, so each thread has its own.
sb_stemmer* StemmerFor(Script script) {
  // Both are made on a thread's first call and freed when it ends, so the pointer returned must
  // stay on that thread. It is null if the library cannot make the stemmer, and StemAs then keeps
  // the word.
  thread_local StemmerPtr russian(sb_stemmer_new("russian", "UTF_8"));
  thread_local StemmerPtr english(sb_stemmer_new("english", "UTF_8"));
  return script == Script::kCyrillic ? russian.get() : english.get();
}

std::string StemAs(Script script, std::string_view folded) {
  if (script == Script::kOther) return std::string(folded);
  sb_stemmer* stemmer = StemmerFor(script);
  if (stemmer == nullptr) return std::string(folded);
  // The result lies in the stemmer's own buffer, which the next call overwrites, so it is copied
  // before returning. The length is valid only after this call.
  const sb_symbol* stem = sb_stemmer_stem(
      stemmer, reinterpret_cast<const sb_symbol*>(folded.data()), static_cast<int>(folded.size()));
  if (stem == nullptr) return std::string(folded);  // out of memory: the word as it is
  return std::string(reinterpret_cast<const char*>(stem),
                     static_cast<size_t>(sb_stemmer_length(stemmer)));
}

// "а".."я" onto "a".."z" and then "0".."5": 32 letters, one character each.
char CyrillicLetter(char32_t c) {
  // Needs c within "а".."я". "ш" is 24 and becomes "y"; "я" is 31 and becomes "5".
  auto n = static_cast<int>(c - U'а');
  return static_cast<char>(n < 26 ? 'a' + n : '0' + (n - 26));
}

std::string Spell(Script script, std::string_view stem) {
  std::string term;
  switch (script) {
    case Script::kCyrillic: {
      term = "qr";
      size_t i = 0;
      while (i < stem.size()) term += CyrillicLetter(NextCodePoint(stem, i));
      break;
    }
    case Script::kLatin:
      term = "qe";
      term += stem;
      break;
    case Script::kOther: {
      static constexpr char kHex[] = "0123456789abcdef";
      term = "qx";
      for (unsigned char b : stem) {
        term += kHex[b >> 4];
        term += kHex[b & 15];
      }
      break;
    }
  }
  // Terms are ASCII, so the cut splits no character. In hexadecimal 82 characters remain for 41
  // bytes; longer stems with the same start share a term.
  if (term.size() > kMaxTermBytes) term.resize(kMaxTermBytes);
  return term;
}

}  // namespace

std::string Stem(std::string_view folded) { return StemAs(ScriptOf(folded), folded); }

std::string IndexTerm(std::string_view folded) {
  Script script = ScriptOf(folded);
  return Spell(script, StemAs(script, folded));
}

std::string PairTerm(std::string_view first, std::string_view second) {
  // 41 characters of each, so 2 + 41 + 41 is exactly 84. Queries and texts are cut alike and still
  // meet.
  constexpr size_t kHalf = (kMaxTermBytes - 2) / 2;
  std::string pair = "qp";
  pair += first.substr(0, kHalf);
  pair += second.substr(0, kHalf);
  return pair;
}

std::string IndexTerms(std::string_view text) {
  std::string out, previous;
  ForEachWord(text, [&](const Word& w) {
    std::string term = IndexTerm(w.folded);
    if (!out.empty()) out += ' ';
    out += term;
    // A term has at least its prefix, so previous is empty only at the first word. Three words
    // give t1 t2 p12 t3 p23.
    if (!previous.empty()) {
      out += ' ';
      out += PairTerm(previous, term);
    }
    previous = std::move(term);
  });
  return out;
}

// Terms of single words start with "qr", "qe" or "qx", so the prefix is enough to tell.
bool IsPairTerm(std::string_view term) { return term.starts_with("qp"); }

std::vector<std::string> WordTerms(std::string_view terms) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < terms.size()) {
    size_t end = terms.find(' ', i);
    if (end == std::string_view::npos) end = terms.size();
    std::string_view term = terms.substr(i, end - i);
    if (!term.empty() && !IsPairTerm(term)) words.emplace_back(term);
    i = end + 1;
  }
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace platform::search
