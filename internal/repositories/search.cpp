/*
 * Keeps the article_search entries and the search_term word counts in step, and answers searches
 * from them. Put and Remove first read the stored entry and gather its counts as negative changes,
 * then write the entry, and apply the summed changes last. They open no transaction themselves, so
 * the executor has to be in one for entries and counts to change together. Find splits the query
 * into parts, reads the counts of their terms, has PlanSearch build a statement from both, and
 * turns its rows into hits.
 */
#include "internal/repositories/search.h"

#include <algorithm>
#include <map>

#include "internal/repositories/published.h"
#include "internal/repositories/search_entry.h"
#include "internal/repositories/search_plan.h"
#include "platform/search/query.h"
#include "platform/sql/collect_rows.h"
#include "platform/sql/errors.h"

namespace repositories {
namespace {

using interfaces::SearchHit;
using interfaces::SearchPage;
using platform::Result;
using platform::Status;
using platform::sql::Rows;

// The row stays locked until the transaction ends, so another writer cannot replace the terms
// between this read and the write that follows.
constexpr std::string_view kOld =
    "SELECT is_active, terms FROM article_search WHERE article_id = ? FOR UPDATE";
constexpr std::string_view kRemove = "DELETE FROM article_search WHERE article_id = ?";

// Entries are split at 0x1e, and each at its first 0x1f into address and name, in that order. The
// ID stays 0, as the text carries none; NULL gives no tags.
std::vector<models::Tag> ParseTags(const platform::NullableText& joined) {
  std::vector<models::Tag> tags;
  if (!joined.valid) return tags;
  std::string_view rest = joined.text;
  while (!rest.empty()) {
    size_t end = rest.find('\x1e');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t sep = entry.find('\x1f');
    // An entry cut by the server's length bound of GROUP_CONCAT has no name: left out.
    if (sep == std::string_view::npos) continue;
    tags.push_back({.ID = 0,
                    .Tag = std::string(entry.substr(sep + 1)),
                    .URL = std::string(entry.substr(0, sep))});
  }
  return tags;
}

// The counts taken out for the entry of article id as stored (none when it has none).
Status CountOut(platform::sql::Executor& db, const platform::Context& ctx, int64_t id,
                TermCounts& counts) {
  bool active = false;
  std::string terms;
  Status found = db.QueryRow(ctx, kOld, {id}, {&active, &terms});
  // A new article has nothing to count out; other failures are passed on.
  if (!found.ok() && found.error().Is(platform::sql::ErrNoRows())) return platform::Ok();
  PLATFORM_TRY(found);
  CountEntry(counts, active, terms, -1);
  return platform::Ok();
}

// Needs at least one term, since the statement starts with one placeholder. A term without a row
// is absent from the map.
Result<std::map<std::string, int64_t>> ReadCounts(platform::sql::Executor& db,
                                                  const platform::Context& ctx,
                                                  const std::vector<std::string>& terms) {
  std::string stmt = "SELECT term, articles FROM search_term WHERE term IN (?";
  std::vector<platform::sql::Arg> args;
  for (const std::string& t : terms) args.emplace_back(std::string_view(t));
  for (size_t i = 1; i < terms.size(); ++i) stmt += ", ?";
  stmt += ")";
  std::map<std::string, int64_t> counts;
  PLATFORM_ASSIGN_OR_RETURN(auto rows, db.Query(ctx, stmt, args));
  while (rows.Next()) {
    std::string term;
    int64_t n = 0;
    PLATFORM_TRY(rows.Scan({&term, &n}));
    counts[term] = n;
  }
  PLATFORM_TRY(rows.Err());
  return counts;
}

}  // namespace

Status searchRepository::Put(const platform::Context& ctx, int64_t id, const models::Article& a) {
  TermCounts counts;
  // Has to come before the REPLACE, which overwrites the old terms. An active entry going from
  // words x y to y z ends with x -1, y 0, z +1 and '' 0.
  PLATFORM_TRY(CountOut(*db, ctx, id, counts));
  const SearchEntry entry = MakeSearchEntry(id, a);
  std::vector<platform::sql::Arg> args;
  AddEntryArgs(args, entry);
  PLATFORM_TRY(db->Exec(ctx, PutEntriesStatement(1), args));
  CountEntry(counts, entry.active, entry.terms, 1);
  return ApplyTermCounts(*db, ctx, counts);
}

Status searchRepository::Remove(const platform::Context& ctx, int64_t id) {
  TermCounts counts;
  // Without a stored entry the changes stay empty and the delete matches nothing.
  PLATFORM_TRY(CountOut(*db, ctx, id, counts));
  PLATFORM_TRY(db->Exec(ctx, kRemove, {id}));
  return ApplyTermCounts(*db, ctx, counts);
}

Result<SearchPage> searchRepository::Find(const platform::Context& ctx,
                                          std::string_view boolean_query, int64_t limit,
                                          int64_t offset) {
  SearchPage page;
  const auto parts = platform::search::BooleanParts(boolean_query);
  // A query of excluded words alone gives an empty page without a database read.
  if (std::none_of(parts.begin(), parts.end(), [](const auto& p) { return !p.excluded; }))
    return page;
  PLATFORM_ASSIGN_OR_RETURN(auto counts, ReadCounts(*db, ctx, PlanTerms(parts)));
  SearchStatement stmt = PlanSearch(parts, counts, PublishedNowArg(clock), limit, offset);
  if (stmt.empty) return page;
  PLATFORM_ASSIGN_OR_RETURN(
      page.Hits, platform::sql::CollectRows<SearchHit>(
                     db->Query(ctx, stmt.text, stmt.args), [&](Rows& rows, SearchHit& h) -> Status {
                       platform::NullableText tags;
                       PLATFORM_TRY(rows.Scan(
                           {&h.ID, &h.URL, &h.Title, &h.PublishTime, &h.Body, &page.Total, &tags}));
                       h.Tags = ParseTags(tags);
                       return platform::Ok();
                     }));
  // The total arrives only with the rows, so an offset past the last match reports 0 as well.
  if (page.Hits.empty()) page.Total = 0;
  return page;
}

std::unique_ptr<interfaces::ISearchRepository> NewSearchRepository(
    std::shared_ptr<platform::sql::Executor> db, const platform::templates::Clock& clock) {
  return std::make_unique<searchRepository>(std::move(db), clock);
}

}  // namespace repositories
