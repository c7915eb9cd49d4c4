// The reads that lead readers through the archive: the feeds' newest articles
// with their texts, the archive's months and the sitemap's addresses (an article's
// neighbours and related articles are article_page.cpp's). Each reads only what is
// published now (published.h), through an index that starts with is_active; the months
// come from their counts in article_month.
#include <algorithm>
#include <cstdio>

#include "internal/repositories/article.h"
#include "internal/repositories/article_columns.h"
#include "internal/repositories/published.h"
#include "platform/core/parse_int.h"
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
// The months before the current one from their kept counts (their active articles are all
// due), the current one counted from the index: its scheduled articles are not due yet.
const std::string& SelectMonths() {
  static const std::string s =
      "(SELECT m.year, m.month, m.active FROM article_month m WHERE m.active > 0 AND "
      "m.year * 100 + m.month < ?) UNION ALL (SELECT ?, ?, COUNT(*) FROM article a WHERE " +
      PublishedNow("a") + " AND a.publish_time >= ? HAVING COUNT(*) > 0) ORDER BY 1 DESC, 2 DESC";
  return s;
}
// In id order from the index article_addresses, which holds all it reads.
const std::string& SelectAddresses() {
  static const std::string s = "SELECT a.id, " + platform::sql::SelectList(kAddressColumns, "a.") +
                               " FROM article a FORCE INDEX (article_addresses) WHERE " +
                               PublishedNow("a") +
                               " AND a.id BETWEEN ? AND ? ORDER BY a.id LIMIT ?";
  return s;
}
// Through the index on (is_active, publish_time) even where a month is a large part of the
// blog: a scan of the table reads every article's text.
const std::string& SelectMonth() {
  static const std::string s =
      "SELECT a.id, " + platform::sql::SelectList(kPreviewColumns, "a.") +
      " FROM article a FORCE INDEX (article_active_time) WHERE " + PublishedNow("a") +
      " AND a.publish_time >= ? AND a.publish_time < ?" + std::string(kNewestFirst);
  return s;
}
// The highest published id: a seek into article_addresses.
const std::string& SelectLastPublishedID() {
  static const std::string s = "SELECT a.id FROM article a FORCE INDEX (article_addresses) WHERE " +
                               PublishedNow("a") + " ORDER BY a.id DESC LIMIT 1";
  return s;
}
// Whether a block of ids holds a published article: one seek into article_addresses, for
// each of `blocks` blocks, told apart by their numbers.
std::string SelectBlocksWithPublished(int64_t blocks) {
  std::string s;
  for (int64_t b = 0; b < blocks; ++b) {
    if (b > 0) s += " UNION ALL ";
    s += "(SELECT " + std::to_string(b) + " FROM article a FORCE INDEX (article_addresses) WHERE " +
         PublishedNow("a") + " AND a.id BETWEEN ? AND ? LIMIT 1)";
  }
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
  const std::string now = PublishedNowArg(clock);  // "YYYY-MM-DD HH:MM:SS"
  PLATFORM_ASSIGN_OR_RETURN(const uint64_t y,
                            platform::ParseUnsigned(std::string_view(now).substr(0, 4), 9999));
  PLATFORM_ASSIGN_OR_RETURN(const uint64_t m,
                            platform::ParseUnsigned(std::string_view(now).substr(5, 2), 12));
  const int year = static_cast<int>(y), month = static_cast<int>(m);
  return CollectRows<models::ArchiveMonth>(
      db->Query(ctx, SelectMonths(),
                {year * 100 + month, year, month, now, MonthStart(year, month)}),
      [](Rows& rows, models::ArchiveMonth& m) {
        return rows.Scan({&m.Year, &m.Month, &m.Count});
      });
}

Result<std::vector<models::ArticleAddress>> articleRepository::GetPublishedAddresses(
    const platform::Context& ctx, int64_t first_id, int64_t last_id, int64_t limit) {
  return CollectRows<models::ArticleAddress>(
      db->Query(ctx, SelectAddresses(), {PublishedNowArg(clock), first_id, last_id, limit}),
      Scanner(kAddressColumns));
}

Result<std::vector<int64_t>> articleRepository::GetPublishedIDBlocks(const platform::Context& ctx,
                                                                     int64_t block_size) {
  // The last block holds the highest published id; each one below it is asked in turn, all
  // in one statement. (A statement that recurses from block to block reads the index from
  // its start for each.)
  const std::string now = PublishedNowArg(clock);
  PLATFORM_ASSIGN_OR_RETURN(
      auto last, CollectRows<int64_t>(db->Query(ctx, SelectLastPublishedID(), {now}),
                                      [](Rows& rows, int64_t& id) { return rows.Scan({&id}); }));
  if (last.empty()) return std::vector<int64_t>{};
  const int64_t top = (last.front() - 1) / block_size;
  std::vector<int64_t> blocks;
  if (top > 0) {
    std::vector<platform::sql::Arg> args;
    for (int64_t b = 0; b < top; ++b) {
      args.emplace_back(now);
      args.emplace_back(b * block_size + 1);
      args.emplace_back((b + 1) * block_size);
    }
    PLATFORM_ASSIGN_OR_RETURN(
        blocks, CollectRows<int64_t>(db->Query(ctx, SelectBlocksWithPublished(top),
                                               std::span<const platform::sql::Arg>(args)),
                                     [](Rows& rows, int64_t& b) { return rows.Scan({&b}); }));
    std::sort(blocks.begin(), blocks.end());
  }
  blocks.push_back(top);
  return blocks;
}

Result<int64_t> articleRepository::CountPublished(const platform::Context& ctx, int64_t at_most) {
  static const std::string stmt =
      "SELECT COUNT(*) FROM (SELECT 1 FROM article a WHERE " + PublishedNow("a") + " LIMIT ?) s";
  int64_t n = 0;
  PLATFORM_TRY(db->QueryRow(ctx, stmt, {PublishedNowArg(clock), at_most}, {&n}));
  return n;
}

Result<std::vector<ArticlePreview>> articleRepository::GetArchiveMonth(const platform::Context& ctx,
                                                                       int year, int month) {
  const std::string from = MonthStart(year, month);
  const std::string to = month == 12 ? MonthStart(year + 1, 1) : MonthStart(year, month + 1);
  return CollectRows<ArticlePreview>(
      db->Query(ctx, SelectMonth(), {PublishedNowArg(clock), from, to}), Scanner(kPreviewColumns));
}

}  // namespace repositories
