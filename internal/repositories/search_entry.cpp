/*
 * Turns an article into its index entry, and entries into changes of the word counts. CountEntry
 * adds up changes in a TermCounts map, sign -1 for an old entry and 1 for a new one, and
 * ApplyTermCounts then writes the net result as increments, not as totals.
 */
#include "internal/repositories/search_entry.h"

#include "platform/search/terms.h"
#include "platform/search/visible_text.h"

namespace repositories {
namespace {

constexpr std::string_view kPut =
    "REPLACE INTO article_search (article_id, is_active, publish_time, body, terms) "
    "VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kAddCounts = "INSERT INTO search_term (term, articles) VALUES (?, ?)";
constexpr std::string_view kAddCountsTail =
    " ON DUPLICATE KEY UPDATE articles = articles + VALUES(articles)";
// Terms per statement: a reindex batch changes a few thousand.
constexpr size_t kCountsPerStatement = 1000;

// The rows must not be empty: kAddCounts already holds the placeholders of the first.
platform::Status AddCounts(platform::sql::Executor& db, const platform::Context& ctx,
                           const std::vector<std::pair<std::string, int64_t>>& rows) {
  std::string stmt(kAddCounts);
  std::vector<platform::sql::Arg> args;
  args.reserve(rows.size() * 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) stmt += ", (?, ?)";
    args.emplace_back(std::string_view(rows[i].first));
    args.emplace_back(rows[i].second);
  }
  stmt += kAddCountsTail;
  PLATFORM_TRY(db.Exec(ctx, stmt, args));
  return platform::Ok();
}

}  // namespace

SearchEntry MakeSearchEntry(int64_t id, const models::Article& a) {
  SearchEntry e{.id = id,
                .active = a.IsActive,
                .publish_time = a.PublishTime,
                .body = platform::search::VisibleText(a.Text),
                .terms = " "};
  e.terms += platform::search::IndexTerms(a.Title);
  std::string body_terms = platform::search::IndexTerms(e.body);
  // The joining space is added only when title and body both have terms: title terms a b and body
  // term c give " a b c ".
  if (e.terms.size() > 1 && !body_terms.empty()) e.terms += ' ';
  e.terms += body_terms;
  e.terms += ' ';
  return e;
}

std::string PutEntriesStatement(size_t n) {
  std::string stmt(kPut);
  for (size_t i = 1; i < n; ++i) stmt += ", (?, ?, ?, ?, ?)";
  return stmt;
}

void AddEntryArgs(std::vector<platform::sql::Arg>& args, const SearchEntry& e) {
  args.emplace_back(e.id);
  args.emplace_back(e.active);
  args.emplace_back(std::string_view(e.publish_time));
  args.emplace_back(std::string_view(e.body));
  args.emplace_back(std::string_view(e.terms));
}

void CountEntry(TermCounts& counts, bool active, std::string_view terms, int sign) {
  // An inactive entry counts for nothing, so switching an article off leaves just the -1 changes
  // of its old entry.
  if (!active) return;
  counts[""] += sign;
  for (std::string& t : platform::search::WordTerms(terms)) counts[std::move(t)] += sign;
}

platform::Status ApplyTermCounts(platform::sql::Executor& db, const platform::Context& ctx,
                                 const TermCounts& counts) {
  std::vector<std::pair<std::string, int64_t>> rows;
  // The '' row goes first, even with a change of 0. The map sorts '' before other terms, so
  // front() is still this row when its change is filled in.
  rows.emplace_back("", 0);
  for (const auto& [term, n] : counts) {
    if (term.empty()) {
      rows.front().second = n;
      continue;
    }
    if (n == 0) continue;
    rows.emplace_back(term, n);
    // With 2,500 changed terms the statements carry '' and 999 terms, then 1,000, then 501.
    if (rows.size() == kCountsPerStatement) {
      PLATFORM_TRY(AddCounts(db, ctx, rows));
      rows.clear();
    }
  }
  if (!rows.empty()) PLATFORM_TRY(AddCounts(db, ctx, rows));
  return platform::Ok();
}

}  // namespace repositories
