// The reads that lead readers through the archive: the feeds' newest articles
// with their texts and the archive's months (an article's neighbours and related
// articles are article_page.cpp's). Each reads only what is published now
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

}  // namespace repositories
