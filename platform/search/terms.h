// Index terms: the form in which words are stored and looked up in a full-text
// index, so that every form of a word finds the others.
//
// A folded word (see words.h) is reduced to its stem with the Snowball stemmers:
// the Russian one for a word of Cyrillic letters, the English one for a word of
// Latin letters and digits; any other word stays as it is. The stem is then
// spelled in the few characters every full-text parser takes as one token:
// "qr" and the Cyrillic letters mapped one to one onto Latin letters and digits,
// "qe" and the Latin stem, or "qx" and the stem's bytes in hexadecimal. So every
// term has at least three characters, at most kMaxTermBytes, holds only a-z and
// 0-9, and is on no stopword list: MariaDB's InnoDB parser with its default
// settings (innodb_ft_min_token_size=3, the English stopwords) indexes the stem
// of "я" and of "the" alike, and a Russian word never meets an English one.
//
// Beside the term of each word, the terms of a text hold a pair term for each
// two words that follow each other ("qp" and both terms), so that a phrase is
// found by its pairs, through the index alone: a full-text engine's own phrase
// search reads every document that holds all of its words, which for common
// words is most of them.
//
//   IndexTerm("шаблонами") == IndexTerm("шаблон")
//   IndexTerms("Чистый код")  // "qr... qr... qp..."
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::search {

// The longest term, within InnoDB's default innodb_ft_max_token_size (84).
inline constexpr size_t kMaxTermBytes = 84;

// The Snowball stem of a folded word; the word itself when no stemmer fits it.
// Safe for concurrent use (each thread has stemmers of its own).
std::string Stem(std::string_view folded);

// The index term of a folded word: its stem, spelled as above.
std::string IndexTerm(std::string_view folded);

// The term of two index terms that follow each other in a text: "qp" and the
// start of each, within kMaxTermBytes.
std::string PairTerm(std::string_view first, std::string_view second);

// The terms of every word of text in order, each after the first followed by the
// pair term of it and the word before, separated by single blanks.
std::string IndexTerms(std::string_view text);

// Whether term is a pair term (PairTerm) rather than the term of one word.
bool IsPairTerm(std::string_view term);

// The distinct terms of single words in terms (blank-separated, as IndexTerms
// writes them), pair terms left out, in byte order.
std::vector<std::string> WordTerms(std::string_view terms);

}  // namespace platform::search
