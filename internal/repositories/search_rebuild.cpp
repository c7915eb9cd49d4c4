// `korvanta -reindex`: every entry of the search index written again from the
// articles, with the word counts, batch by batch.
#include <limits>
#include <map>

#include "internal/repositories/search.h"
#include "internal/repositories/search_entry.h"
#include "platform/sql/collect_rows.h"
#include "platform/sql/tx.h"

namespace repositories {
namespace {

using platform::Result;
using platform::Status;
using platform::sql::Rows;

constexpr std::string_view kBatch =
    "SELECT id, title, text, is_active, publish_time FROM article WHERE id > ? ORDER BY id "
    "LIMIT ?";
constexpr std::string_view kOldEntries =
    "SELECT article_id, is_active, publish_time, body, terms FROM article_search "
    "WHERE article_id > ? AND article_id <= ? FOR UPDATE";

std::string RemoveStatement(size_t n) {
  std::string stmt = "DELETE FROM article_search WHERE article_id IN (?";
  for (size_t i = 1; i < n; ++i) stmt += ", ?";
  return stmt + ")";
}

// The entries of the ids after `after` up to `upto`, as stored, by id.
Result<std::map<int64_t, SearchEntry>> OldEntries(platform::sql::Executor& db,
                                                  const platform::Context& ctx, int64_t after,
                                                  int64_t upto) {
  PLATFORM_ASSIGN_OR_RETURN(
      auto list, platform::sql::CollectRows<SearchEntry>(
                     db.Query(ctx, kOldEntries, {after, upto}), [](Rows& rows, SearchEntry& e) {
                       return rows.Scan({&e.id, &e.active, &e.publish_time, &e.body, &e.terms});
                     }));
  std::map<int64_t, SearchEntry> by_id;
  for (SearchEntry& e : list) by_id.emplace(e.id, std::move(e));
  return by_id;
}

// In one transaction: the entries of ids in (after, upto] replaced by those of
// `articles` (whose ids lie there), the ones of articles gone removed, and the
// counts changed by the difference. Unchanged entries are left as they are.
Status ReplaceRange(platform::sql::Pool& db, const platform::Context& ctx, int64_t after,
                    int64_t upto, const std::vector<models::Article>& articles) {
  PLATFORM_ASSIGN_OR_RETURN(auto tx, db.Begin(ctx));
  PLATFORM_ASSIGN_OR_RETURN(auto old, OldEntries(*tx, ctx, after, upto));
  TermCounts counts;
  std::vector<SearchEntry> changed;
  for (const models::Article& a : articles) {
    SearchEntry entry = MakeSearchEntry(a.ID, a);
    auto it = old.find(a.ID);
    if (it != old.end()) {
      const bool same = it->second == entry;
      if (!same) CountEntry(counts, it->second.active, it->second.terms, -1);
      old.erase(it);
      if (same) continue;
    }
    CountEntry(counts, entry.active, entry.terms, 1);
    changed.push_back(std::move(entry));
  }
  std::vector<platform::sql::Arg> args;
  for (const SearchEntry& e : changed) AddEntryArgs(args, e);
  if (!changed.empty()) PLATFORM_TRY(tx->Exec(ctx, PutEntriesStatement(changed.size()), args));
  args.clear();
  for (const auto& [id, gone] : old) {
    CountEntry(counts, gone.active, gone.terms, -1);
    args.emplace_back(id);
  }
  if (!old.empty()) PLATFORM_TRY(tx->Exec(ctx, RemoveStatement(old.size()), args));
  PLATFORM_TRY(ApplyTermCounts(*tx, ctx, counts));
  return tx->Commit();
}

}  // namespace

Result<int64_t> RebuildSearchIndex(platform::sql::Pool& db, const platform::Context& ctx,
                                   int64_t batch) {
  int64_t last = 0, indexed = 0;
  for (;;) {
    PLATFORM_ASSIGN_OR_RETURN(
        auto articles,
        platform::sql::CollectRows<models::Article>(
            db.Query(ctx, kBatch, {last, batch}), [](Rows& rows, models::Article& a) {
              return rows.Scan({&a.ID, &a.Title, &a.Text, &a.IsActive, &a.PublishTime});
            }));
    const bool full = static_cast<int64_t>(articles.size()) == batch;
    // The last batch reaches past every id, so that entries of deleted articles go.
    const int64_t upto = full ? articles.back().ID : std::numeric_limits<int64_t>::max();
    PLATFORM_TRY(ReplaceRange(db, ctx, last, upto, articles));
    indexed += static_cast<int64_t>(articles.size());
    if (!full) break;
    last = upto;
  }
  return indexed;
}

}  // namespace repositories
