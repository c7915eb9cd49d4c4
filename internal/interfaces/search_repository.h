// The search index's repository interface: every read and write of table
// article_search, so that handlers never see SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/article.h"
#include "internal/models/tag.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// One article a search found.
struct SearchHit {
  int64_t ID = 0;
  std::string URL;
  std::string Title;
  std::string PublishTime;  // YYYY-MM-DD HH:MM:SS
  std::string Body;         // the text a reader sees, for the snippet
  std::vector<models::Tag> Tags;
};

// One page of a search's results.
struct SearchPage {
  int64_t Total = 0;  // every result the search has, over all pages
  std::vector<SearchHit> Hits;
};

// The search index (table article_search): the stemmed text of every article,
// drafts included, with the article's activity and publication time, and the
// counts of its words (table search_term); the search reads only the articles
// published now.
//
// Errors: every method gives the database client's error unchanged; nothing is
// retried. A search that finds nothing is an empty page and no error.
class ISearchRepository {
 public:
  virtual ~ISearchRepository() = default;
  // Stores (or replaces) the index row of article id from the article as it is
  // stored: its title, HTML text, activity and publication time (a.ID is not read).
  virtual platform::Status Put(const platform::Context& ctx, int64_t id,
                               const models::Article& a) = 0;
  // Removes the index row of article id; none is a success.
  virtual platform::Status Remove(const platform::Context& ctx, int64_t id) = 0;
  // The published articles that the boolean full-text query matches (see
  // platform::search::BooleanQuery; "" finds nothing), the most relevant first
  // and the newest first among equally relevant ones, `limit` of them after
  // `offset`; a query of one word that many articles hold lists them newest
  // first (repositories/search_plan.h). The words' counts are read first, then
  // the page in one statement. Past the last result Hits is empty and Total 0.
  virtual platform::Result<SearchPage> Find(const platform::Context& ctx,
                                            std::string_view boolean_query, int64_t limit,
                                            int64_t offset) = 0;
};

}  // namespace interfaces
