#include "internal/repositories/search.h"

#include "internal/repositories/published.h"
#include "platform/search/terms.h"
#include "platform/search/visible_text.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using interfaces::SearchHit;
using interfaces::SearchPage;
using platform::Result;
using platform::Status;
using platform::sql::Rows;

constexpr std::string_view kPut =
    "REPLACE INTO article_search (article_id, is_active, publish_time, body, terms) "
    "VALUES (?, ?, ?, ?, ?)";
constexpr size_t kPutColumns = 5;
constexpr std::string_view kRemove = "DELETE FROM article_search WHERE article_id = ?";
// One statement: the published matches ranked and cut to the page inside, from
// the index alone (ids only, so the sort carries no texts), with the total beside
// each row; then the page's articles, texts and tags. The tags of a result come
// as "url<US>name" entries joined by <RS>. An article is found when it is public:
// published now (published.h: the index's copies of the two columns are named as
// the article's, under the same alias).
const std::string& FindStatement() {
  static const std::string s =
      "SELECT a.id, a.url, a.title, a.publish_time, s.body, r.total, "
      "(SELECT GROUP_CONCAT(CONCAT(t.url, '\x1f', t.tag) ORDER BY t.tag SEPARATOR '\x1e') "
      "FROM article_tag at JOIN tag t ON t.id = at.tag_id WHERE at.article_id = r.id) "
      "FROM (SELECT a.article_id AS id, a.publish_time AS pt, "
      "MATCH (a.terms) AGAINST (? IN BOOLEAN MODE) AS score, COUNT(*) OVER () AS total "
      "FROM article_search a "
      "WHERE MATCH (a.terms) AGAINST (? IN BOOLEAN MODE) AND " +
      PublishedNow("a") +
      " ORDER BY score DESC, pt DESC, id DESC LIMIT ? OFFSET ?) r "
      "JOIN article a ON a.id = r.id JOIN article_search s ON s.article_id = r.id "
      "ORDER BY r.score DESC, r.pt DESC, r.id DESC";
  return s;
}
constexpr std::string_view kBatch =
    "SELECT id, title, text, is_active, publish_time FROM article WHERE id > ? ORDER BY id "
    "LIMIT ?";
constexpr std::string_view kRemoveOrphans =
    "DELETE s FROM article_search s LEFT JOIN article a ON a.id = s.article_id WHERE a.id IS NULL";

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

struct IndexRow {
  int64_t id = 0;
  bool active = false;
  std::string publish_time, body, terms;
};

IndexRow MakeRow(int64_t id, const models::Article& a) {
  IndexRow row{.id = id,
               .active = a.IsActive,
               .publish_time = a.PublishTime,
               .body = platform::search::VisibleText(a.Text),
               .terms = {}};
  row.terms = platform::search::IndexTerms(a.Title);
  std::string body_terms = platform::search::IndexTerms(row.body);
  if (!row.terms.empty() && !body_terms.empty()) row.terms += ' ';
  row.terms += body_terms;
  return row;
}

// "REPLACE ... VALUES (?, ...), (?, ...), ..." for n rows.
std::string PutMany(size_t n) {
  std::string stmt(kPut);
  for (size_t i = 1; i < n; ++i) stmt += ", (?, ?, ?, ?, ?)";
  return stmt;
}

void AddArgs(std::vector<platform::sql::Arg>& args, IndexRow row) {
  args.emplace_back(row.id);
  args.emplace_back(row.active);
  args.emplace_back(std::move(row.publish_time));
  args.emplace_back(std::move(row.body));
  args.emplace_back(std::move(row.terms));
}

}  // namespace

Status searchRepository::Put(const platform::Context& ctx, int64_t id, const models::Article& a) {
  std::vector<platform::sql::Arg> args;
  AddArgs(args, MakeRow(id, a));
  PLATFORM_TRY(db->Exec(ctx, kPut, args));
  return platform::Ok();
}

Status searchRepository::Remove(const platform::Context& ctx, int64_t id) {
  PLATFORM_TRY(db->Exec(ctx, kRemove, {id}));
  return platform::Ok();
}

Result<SearchPage> searchRepository::Find(const platform::Context& ctx,
                                          std::string_view boolean_query, int64_t limit,
                                          int64_t offset) {
  SearchPage page;
  if (boolean_query.empty()) return page;
  auto hits = platform::sql::CollectRows<SearchHit>(
      db->Query(ctx, FindStatement(),
                {boolean_query, boolean_query, PublishedNowArg(clock), limit, offset}),
      [&](Rows& rows, SearchHit& h) -> Status {
        platform::NullableText tags;
        PLATFORM_TRY(
            rows.Scan({&h.ID, &h.URL, &h.Title, &h.PublishTime, &h.Body, &page.Total, &tags}));
        h.Tags = ParseTags(tags);
        return platform::Ok();
      });
  if (!hits.ok()) return hits.error();
  page.Hits = std::move(hits).value();
  return page;
}

std::unique_ptr<interfaces::ISearchRepository> NewSearchRepository(
    std::shared_ptr<platform::sql::Executor> db, const platform::templates::Clock& clock) {
  return std::make_unique<searchRepository>(std::move(db), clock);
}

Result<int64_t> RebuildSearchIndex(platform::sql::Pool& db, const platform::Context& ctx,
                                   int64_t batch) {
  int64_t last = 0, indexed = 0;
  const std::string put_batch = PutMany(static_cast<size_t>(batch));
  for (;;) {
    auto articles = platform::sql::CollectRows<models::Article>(
        db.Query(ctx, kBatch, {last, batch}), [](Rows& rows, models::Article& a) {
          return rows.Scan({&a.ID, &a.Title, &a.Text, &a.IsActive, &a.PublishTime});
        });
    if (!articles.ok()) return articles.error();
    if (articles->empty()) break;
    std::vector<platform::sql::Arg> args;
    args.reserve(articles->size() * kPutColumns);
    for (const models::Article& a : *articles) AddArgs(args, MakeRow(a.ID, a));
    const bool full = static_cast<int64_t>(articles->size()) == batch;
    PLATFORM_TRY(db.Exec(ctx, full ? put_batch : PutMany(articles->size()), args));
    indexed += static_cast<int64_t>(articles->size());
    last = articles->back().ID;
    if (!full) break;
  }
  PLATFORM_TRY(db.Exec(ctx, kRemoveOrphans));
  return indexed;
}

}  // namespace repositories
