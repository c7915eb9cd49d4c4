// The reads that lead readers through the archive: the feeds' newest articles
// with their texts, the archive's months, an article's neighbours in time and
// its related articles. Each reads only published articles (active, with a
// publication time not after now) through the index on (is_active, publish_time).
#include <cstdio>

#include "internal/repositories/article.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::Status;
using platform::sql::CollectRows;
using platform::sql::Rows;

constexpr std::string_view kNewest =
    "SELECT id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, "
    "is_active, word_count FROM article WHERE is_active = 1 AND publish_time <= ? "
    "ORDER BY publish_time DESC, id DESC LIMIT ?";
constexpr std::string_view kNewestOfTag =
    "SELECT a.id, a.url, a.publish_time, a.title, a.image, a.text, a.preview_text, "
    "a.meta_keywords, a.meta_desc, a.is_active, a.word_count FROM article a WHERE a.is_active = 1 "
    "AND a.publish_time <= ? AND a.id IN (SELECT article_id FROM article_tag WHERE tag_id = ?) "
    "ORDER BY a.publish_time DESC, a.id DESC LIMIT ?";
constexpr std::string_view kMonths =
    "SELECT YEAR(publish_time), MONTH(publish_time), COUNT(*) FROM article "
    "WHERE is_active = 1 AND publish_time <= ? GROUP BY YEAR(publish_time), MONTH(publish_time) "
    "ORDER BY YEAR(publish_time) DESC, MONTH(publish_time) DESC";
constexpr std::string_view kMonth =
    "SELECT id, url, publish_time, title, preview_text, image, word_count FROM article "
    "WHERE is_active = 1 AND publish_time <= ? AND publish_time >= ? AND publish_time < ? "
    "ORDER BY publish_time DESC, id DESC";
// The older and the newer neighbour and the related articles, told apart by the
// first column; related ones count each other article once per shared tag.
constexpr std::string_view kSurroundings =
    "(SELECT 'o', 0, id, url, publish_time, title, preview_text, image, word_count "
    "FROM article WHERE is_active = 1 AND publish_time <= ? AND (publish_time < ? OR "
    "(publish_time = ? AND id < ?)) ORDER BY publish_time DESC, id DESC LIMIT 1) "
    "UNION ALL "
    "(SELECT 'n', 0, id, url, publish_time, title, preview_text, image, word_count "
    "FROM article WHERE is_active = 1 AND publish_time <= ? AND (publish_time > ? OR "
    "(publish_time = ? AND id > ?)) ORDER BY publish_time ASC, id ASC LIMIT 1) "
    "UNION ALL "
    "(SELECT 'r', COUNT(DISTINCT other.tag_id), a.id, a.url, a.publish_time, a.title, "
    "a.preview_text, a.image, a.word_count "
    "FROM article_tag mine JOIN article_tag other ON other.tag_id = mine.tag_id "
    "JOIN article a ON a.id = other.article_id "
    "WHERE mine.article_id = ? AND a.id <> ? AND a.is_active = 1 AND a.publish_time <= ? "
    "GROUP BY a.id ORDER BY COUNT(DISTINCT other.tag_id) DESC, a.publish_time DESC, a.id DESC "
    "LIMIT ?) "
    "ORDER BY 1, 2 DESC, 5 DESC, 3 DESC";

Status ScanPreview(Rows& rows, ArticlePreview& p) {
  return rows.Scan(
      {&p.ID, &p.URL, &p.PublishTime, &p.Title, &p.PreviewText, &p.Image, &p.WordCount});
}

Status ScanArticle(Rows& rows, Article& a) {
  return rows.Scan({&a.ID, &a.URL, &a.PublishTime, &a.Title, &a.Image, &a.Text, &a.PreviewText,
                    &a.MetaKeywords, &a.MetaDescription, &a.IsActive, &a.WordCount});
}

Status ScanMonth(Rows& rows, models::ArchiveMonth& m) {
  return rows.Scan({&m.Year, &m.Month, &m.Count});
}

// The first day of a month as a DATETIME text.
std::string MonthStart(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-01 00:00:00", year, month);
  return buf;
}

}  // namespace

Result<std::vector<Article>> articleRepository::GetNewest(const platform::Context& ctx,
                                                          std::string_view now, size_t limit,
                                                          int64_t tag_id) {
  if (tag_id > 0)
    return CollectRows<Article>(db->Query(ctx, kNewestOfTag, {now, tag_id, limit}), ScanArticle);
  return CollectRows<Article>(db->Query(ctx, kNewest, {now, limit}), ScanArticle);
}

Result<std::vector<models::ArchiveMonth>> articleRepository::GetArchiveMonths(
    const platform::Context& ctx, std::string_view now) {
  return CollectRows<models::ArchiveMonth>(db->Query(ctx, kMonths, {now}), ScanMonth);
}

Result<std::vector<ArticlePreview>> articleRepository::GetArchiveMonth(const platform::Context& ctx,
                                                                       std::string_view now,
                                                                       int year, int month) {
  const std::string from = MonthStart(year, month);
  const std::string to = month == 12 ? MonthStart(year + 1, 1) : MonthStart(year, month + 1);
  return CollectRows<ArticlePreview>(db->Query(ctx, kMonth, {now, from, to}), ScanPreview);
}

Result<models::ArticleSurroundings> articleRepository::GetSurroundings(
    const platform::Context& ctx, std::string_view now, std::string_view publish_time, int64_t id,
    size_t related) {
  struct Row {
    std::string side;
    int64_t shared = 0;
    ArticlePreview p;
  };
  auto rows = CollectRows<Row>(
      db->Query(ctx, kSurroundings,
                {now, publish_time, publish_time, id, now, publish_time, publish_time, id, id, id,
                 now, related}),
      [](Rows& r, Row& row) {
        return r.Scan({&row.side, &row.shared, &row.p.ID, &row.p.URL, &row.p.PublishTime,
                       &row.p.Title, &row.p.PreviewText, &row.p.Image, &row.p.WordCount});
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
