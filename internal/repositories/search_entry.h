// An entry of the search index (a row of article_search) as the repository
// writes it, and the change it makes to the word counts (table search_term).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/article.h"
#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/sql/executor.h"

namespace repositories {

struct SearchEntry {
  int64_t id = 0;
  bool active = false;
  std::string publish_time, body;
  std::string terms;  // " term term ... ": a term is found as " term "
  bool operator==(const SearchEntry&) const = default;
};

// The entry of article id from the article as stored (a.ID is not read).
SearchEntry MakeSearchEntry(int64_t id, const models::Article& a);

// "REPLACE INTO article_search ..." for n entries, and their arguments appended.
std::string PutEntriesStatement(size_t n);
void AddEntryArgs(std::vector<platform::sql::Arg>& args, const SearchEntry& e);

// Changes to the counts of search_term, by term ('' counting the active articles).
using TermCounts = std::map<std::string, int64_t>;

// Counts an entry in (sign 1) or out (sign -1): an active entry's word terms and ''.
void CountEntry(TermCounts& counts, bool active, std::string_view terms, int sign);

// Adds the changes to search_term, in the order of the terms (so that writers
// lock its rows in one order), with the row '' always written. Runs in the
// transaction that changes the entries.
platform::Status ApplyTermCounts(platform::sql::Executor& db, const platform::Context& ctx,
                                 const TermCounts& counts);

}  // namespace repositories
