// How a search reads its page, chosen by the counts of its words (search_term),
// so that its cost follows the page rather than the number of matches.
//
// InnoDB's full-text search reads every article that its terms match, and each
// costs a row read: a word held by most articles would read them all. So:
//   - The full-text index is led by the rarest parts: the phrases (their pair
//     terms are rare by nature) and the rarest word, with the words and
//     exclusions not far more common than it. Each other word is tested on the
//     candidates' terms (" term " in them), with no full-text read of its own.
//     Relevance is then the engine's over the matched terms; a word left out is
//     at least four times as common, and the engine weighs a word by the square
//     of its inverse document frequency, so its share of the score is small.
//   - A search of one word held by many articles (count² > limit · active
//     articles: one in ~1.5% at 100,000, in ~15% at 1,000) lists them newest
//     first: relevance would only order them by how often the word occurs,
//     which tells little among so many. Its early pages read the newest
//     published entries by time and test each (about limit · active / count
//     entries); its deep pages read the matches through the full-text index and
//     order them the same way.
//   - A one-word search takes its total from the count, less the scheduled
//     articles that hold the word (drafts are not counted); any other counts its
//     matches beside the page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/search/query.h"
#include "platform/sql/arg.h"

namespace repositories {

struct SearchStatement {
  std::string text;
  std::vector<platform::sql::Arg> args;
  bool empty = false;  // a required word no active article holds: nothing to read
};

// The word terms whose counts the plan of parts needs, and '' (the active articles).
std::vector<std::string> PlanTerms(const std::vector<platform::search::BooleanPart>& parts);

// The statement for one page of the search of parts (at least one required),
// given the counts of PlanTerms (a term missing counts 0) and the current time
// as PublishedNowArg writes it. Its rows: id, url, title, publish time, body,
// total, joined tags.
SearchStatement PlanSearch(const std::vector<platform::search::BooleanPart>& parts,
                           const std::map<std::string, int64_t>& counts, const std::string& now,
                           int64_t limit, int64_t offset);

}  // namespace repositories
