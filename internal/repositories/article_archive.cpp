// The reads that lead readers through the archive: the feeds' newest articles
// with their texts, the archive's months, an article's neighbours in time and
// its related articles. Each reads only what is published now
// (published.h), through the index on (is_active, publish_time).
#include <cstdio>

#include "internal/repositories/article.h"
#include "internal/repositories/article_columns.h"
#include "internal/repositories/published.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::sql::CollectRows;
using platform::sql::Rows;

const std::string& SelectNewest() {
  static const std::string s = Select(
      kArticleColumns, " WHERE " + PublishedNow("a") + std::string(kNewestFirst) + " LIMIT ?");
  return s;
}
const std::string& SelectNewestOfTag() {
  static const std::string s = Select(
      kArticleColumns, " WHERE " + PublishedNow("a") +
                           " AND a.id IN (SELECT article_id FROM article_tag WHERE tag_id = ?)" +
                           std::string(kNewestFirst) + " LIMIT ?");
  return s;
}
const std::string& SelectMonths() {
  static const std::string s =
      "SELECT YEAR(a.publish_time), MONTH(a.publish_time), COUNT(*) FROM article a WHERE " +
      PublishedNow("a") +
      " GROUP BY YEAR(a.publish_time), MONTH(a.publish_time) ORDER BY YEAR(a.publish_time) DESC, "
      "MONTH(a.publish_time) DESC";
  return s;
}
const std::string& SelectMonth() {
  static const std::string s =
      Select(kPreviewColumns, " WHERE " + PublishedNow("a") +
                                  " AND a.publish_time >= ? AND a.publish_time < ?" +
                                  std::string(kNewestFirst));
  return s;
}
// The older and the newer neighbour and the related articles in one statement, told
// apart by its first column; a related article counts each tag it shares once.
const std::string& SelectSurroundings() {
  const std::string columns = "a.id, " + platform::sql::SelectList(kPreviewColumns, "a.");
  static const std::string s =
      "(SELECT 'o', 0, " + columns + " FROM article a WHERE " + PublishedNow("a") +
      " AND (a.publish_time < ? OR (a.publish_time = ? AND a.id < ?))" + std::string(kNewestFirst) +
      " LIMIT 1) UNION ALL (SELECT 'n', 0, " + columns + " FROM article a WHERE " +
      PublishedNow("a") +
      " AND (a.publish_time > ? OR (a.publish_time = ? AND a.id > ?)) ORDER BY a.publish_time ASC, "
      "a.id ASC LIMIT 1) UNION ALL (SELECT 'r', COUNT(DISTINCT other.tag_id), " +
      columns +
      " FROM article_tag mine JOIN article_tag other ON other.tag_id = mine.tag_id JOIN article a "
      "ON a.id = other.article_id WHERE mine.article_id = ? AND a.id <> ? AND " +
      PublishedNow("a") +
      " GROUP BY a.id ORDER BY COUNT(DISTINCT other.tag_id) DESC, a.publish_time DESC, a.id DESC "
      "LIMIT ?) ORDER BY 1, 2 DESC, 5 DESC, 3 DESC";
  return s;
}

// The first day of a month as a DATETIME text.
std::string MonthStart(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-01 00:00:00", year, month);
  return buf;
}

}  // namespace

Result<std::vector<Article>> articleRepository::GetNewest(const platform::Context& ctx,
                                                          size_t limit, int64_t tag_id) {
  const std::string now = PublishedNowArg(clock);
  if (tag_id > 0)
    return CollectRows<Article>(db->Query(ctx, SelectNewestOfTag(), {now, tag_id, limit}),
                                Scanner(kArticleColumns));
  return CollectRows<Article>(db->Query(ctx, SelectNewest(), {now, limit}),
                              Scanner(kArticleColumns));
}

Result<std::vector<models::ArchiveMonth>> articleRepository::GetArchiveMonths(
    const platform::Context& ctx) {
  return CollectRows<models::ArchiveMonth>(db->Query(ctx, SelectMonths(), {PublishedNowArg(clock)}),
                                           [](Rows& rows, models::ArchiveMonth& m) {
                                             return rows.Scan({&m.Year, &m.Month, &m.Count});
                                           });
}

Result<std::vector<ArticlePreview>> articleRepository::GetArchiveMonth(const platform::Context& ctx,
                                                                       int year, int month) {
  const std::string from = MonthStart(year, month);
  const std::string to = month == 12 ? MonthStart(year + 1, 1) : MonthStart(year, month + 1);
  return CollectRows<ArticlePreview>(
      db->Query(ctx, SelectMonth(), {PublishedNowArg(clock), from, to}), Scanner(kPreviewColumns));
}

Result<models::ArticleSurroundings> articleRepository::GetSurroundings(
    const platform::Context& ctx, std::string_view publish_time, int64_t id, size_t related) {
  struct Row {
    std::string side;
    int64_t shared = 0;
    ArticlePreview p;
  };
  const std::string now = PublishedNowArg(clock);
  auto rows = CollectRows<Row>(db->Query(ctx, SelectSurroundings(),
                                         {now, publish_time, publish_time, id, now, publish_time,
                                          publish_time, id, id, id, now, related}),
                               [](Rows& r, Row& row) {
                                 auto targets = platform::sql::Targets(
                                     kPreviewColumns, row.p, {&row.side, &row.shared, &row.p.ID});
                                 return r.Scan(targets);
                               });
  if (!rows.ok()) return rows.error();
  models::ArticleSurroundings out;
  for (auto& row : *rows) {
    if (row.side == "o")
      out.Older = std::move(row.p);
    else if (row.side == "n")
      out.Newer = std::move(row.p);
    else
      out.Related.push_back(std::move(row.p));
  }
  return out;
}

}  // namespace repositories
