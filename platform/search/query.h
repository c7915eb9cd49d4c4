// A reader's search query: words, "quoted phrases" whose words must follow each
// other in order, and a leading "-" that excludes a word or a phrase. A run of
// characters without blanks that holds several words ("какой-то", "node.js")
// is a phrase too. The query is bounded before anything else reads it: at most
// kMaxQueryChars characters and kMaxQueryWords words, the rest dropped.
//
//   Query q = ParseQuery("шаблоны \"чистый код\" -php");
//   q.text            // the query as kept, shown back in the search field
//   BooleanQuery(q)   // +qr... +qp... -qephp, for MATCH ... IN BOOLEAN MODE
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::search {

inline constexpr size_t kMaxQueryChars = 200;
inline constexpr size_t kMaxQueryWords = 10;

struct QueryPart {
  std::vector<std::string> terms;  // index terms in order; more than one: a phrase
  bool excluded = false;
};

struct Query {
  // The query trimmed and cut at the bounds, with any byte that is not UTF-8
  // replaced by U+FFFD and control characters by blanks.
  std::string text;
  std::vector<QueryPart> parts;
};

Query ParseQuery(std::string_view raw);

// The query in the boolean syntax of MariaDB's full-text search over texts
// indexed with IndexTerms: every part required, excluded ones with "-"; a phrase
// as the pair terms of its words, all of them. "" when no part is required,
// since exclusions alone find nothing.
std::string BooleanQuery(const Query& q);

// The terms of the parts that are not excluded: the words to mark in results.
std::set<std::string> WantedTerms(const Query& q);

// One part of a boolean query as BooleanQuery writes it: a word's term, or the
// pair terms of a phrase (all of them required).
struct BooleanPart {
  std::vector<std::string> terms;
  bool excluded = false;
  bool phrase = false;
};

// The parts of a boolean query that BooleanQuery wrote, in order (the inverse
// of BooleanQuery over the parts: BooleanText(BooleanParts(b)) == b); a text of
// another form gives the parts read before the first thing not understood.
std::vector<BooleanPart> BooleanParts(std::string_view boolean_query);

// The boolean query of parts, in the form BooleanQuery writes.
std::string BooleanText(const std::vector<BooleanPart>& parts);

}  // namespace platform::search
