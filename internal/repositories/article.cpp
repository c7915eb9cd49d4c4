#include "internal/repositories/article.h"

#include <optional>

#include "internal/repositories/article_columns.h"
#include "internal/repositories/published.h"
#include "platform/sql/collect_rows.h"
#include "platform/sql/columns.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::Status;
using platform::sql::Arg;
using platform::sql::CollectRows;
using platform::sql::Column;
using platform::sql::Rows;

const std::string& SelectByURL() {
  static const std::string s = Select(kArticleColumns, " WHERE a.url = ? LIMIT 1");
  return s;
}
const std::string& SelectByID() {
  static const std::string s = Select(kArticleColumns, " WHERE a.id = ? LIMIT 1");
  return s;
}
const std::string& SelectPublished() {
  static const std::string s =
      SliceOf(kPreviewColumns, "SELECT a.id FROM article a WHERE " + PublishedNow("a") +
                                   std::string(kNewestFirst) + " LIMIT ? OFFSET ?");
  return s;
}
// The tag's slice comes from its links' copies of the articles' state and time alone.
const std::string& SelectPublishedByTag() {
  static const std::string s = SliceOf(
      kPreviewColumns,
      "SELECT at.article_id AS id FROM article_tag at WHERE at.tag_id = ? AND " +
          PublishedNow("at") +
          " GROUP BY at.publish_time, at.article_id ORDER BY at.publish_time DESC, at.article_id "
          "DESC LIMIT ? OFFSET ?");
  return s;
}
// The article's tags ride along in one text, "<id> <url bytes> <tag bytes> <url><tag>" for
// each in id order, so that any name reads back whole.
const std::string& SelectPublishedWithTags() {
  static const std::string s =
      "SELECT a.id, " + platform::sql::SelectList(kArticleColumns, "a.") +
      ", (SELECT GROUP_CONCAT(t.id, ' ', LENGTH(t.url), ' ', LENGTH(t.tag), ' ', t.url, t.tag "
      "ORDER BY t.id SEPARATOR '') FROM article_tag at JOIN tag t ON t.id = at.tag_id WHERE "
      "at.article_id = a.id) FROM article a WHERE a.url = ? AND " +
      PublishedNow("a") + " LIMIT 1";
  return s;
}
const std::string& InsertArticle() {
  static const std::string s = "INSERT INTO article (" + platform::sql::NameList(kArticleColumns) +
                               ") VALUES (" + platform::sql::Placeholders(kArticleColumns) + ")";
  return s;
}
const std::string& UpdateArticle() {
  static const std::string s =
      "UPDATE article SET " + platform::sql::Assignments(kArticleColumns) + " WHERE id = ?";
  return s;
}

// The one row of a read by a key; ErrNoRows() when there is none.
template <class T>
Result<T> ReadOne(platform::sql::Executor& db, const platform::Context& ctx,
                  const std::string& stmt, std::initializer_list<Arg> args,
                  std::span<const Column<T>> columns) {
  PLATFORM_ASSIGN_OR_RETURN(auto rows, CollectRows<T>(db.Query(ctx, stmt, args), Scanner(columns)));
  if (rows.empty()) return platform::sql::ErrNoRows();
  return std::move(rows.front());
}

// The next number of a tag record and the blank after it.
std::optional<int64_t> TakeNumber(std::string_view& rest) {
  size_t blank = rest.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
  int64_t n = 0;
  for (char ch : rest.substr(0, blank)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  rest.remove_prefix(blank + 1);
  return n;
}

// The records of SelectPublishedWithTags, a tag linked twice once; NULL for none.
Result<std::vector<models::Tag>> ParseTags(const platform::NullableText& records) {
  std::vector<models::Tag> tags;
  std::string_view rest = records.text;
  while (records.valid && !rest.empty()) {
    auto id = TakeNumber(rest), url = TakeNumber(rest), name = TakeNumber(rest);
    if (!id || !url || !name || rest.size() < static_cast<size_t>(*url + *name))
      return platform::Error("article tags: an unreadable record in " + records.text);
    if (tags.empty() || tags.back().ID != *id)
      tags.push_back({.ID = *id,
                      .Tag = std::string(rest.substr(*url, *name)),
                      .URL = std::string(rest.substr(0, *url))});
    rest.remove_prefix(*url + *name);
  }
  return tags;
}

}  // namespace

Result<std::vector<ArticlePreview>> articleRepository::GetPublished(const platform::Context& ctx,
                                                                    models::Slice slice) {
  return CollectRows<ArticlePreview>(
      db->Query(ctx, SelectPublished(), {PublishedNowArg(clock), slice.limit, slice.offset}),
      Scanner(kPreviewColumns));
}

Result<std::vector<ArticlePreview>> articleRepository::GetPublishedByTagID(
    const platform::Context& ctx, int64_t tag_id, models::Slice slice) {
  return CollectRows<ArticlePreview>(
      db->Query(ctx, SelectPublishedByTag(),
                {tag_id, PublishedNowArg(clock), slice.limit, slice.offset}),
      Scanner(kPreviewColumns));
}

Result<models::ArticleWithTags> articleRepository::GetPublishedWithTags(
    const platform::Context& ctx, std::string_view url) {
  models::ArticleWithTags found;
  platform::NullableText tags;
  Article& a = found.article;
  auto targets = platform::sql::Targets(kArticleColumns, a, {&a.ID});
  targets.emplace_back(&tags);
  PLATFORM_ASSIGN_OR_RETURN(
      auto rows, db->Query(ctx, SelectPublishedWithTags(), {url, PublishedNowArg(clock)}));
  if (!rows.Next()) {
    PLATFORM_TRY(rows.Err());
    return platform::sql::ErrNoRows();
  }
  PLATFORM_TRY(rows.Scan(targets));
  rows.Close();
  auto parsed = ParseTags(tags);
  if (!parsed.ok()) return parsed.error();
  found.tags = std::move(parsed).value();
  return found;
}

Result<std::optional<std::time_t>> articleRepository::NextScheduled(const platform::Context& ctx) {
  static const std::string stmt =
      "SELECT MIN(a.publish_time) FROM article a WHERE " + ScheduledNow("a");
  platform::NullableText next;
  PLATFORM_TRY(db->QueryRow(ctx, stmt, {PublishedNowArg(clock)}, {&next}));
  if (!next.valid) return std::optional<std::time_t>();
  std::time_t at = WallClockSecond(next.text);
  if (at < 0) return platform::Error("next scheduled article: unreadable time " + next.text);
  return std::optional<std::time_t>(at);
}

Result<std::vector<Article>> articleRepository::GetNaming(const platform::Context& ctx,
                                                          std::string_view mark) {
  static const std::string stmt =
      Select(kArticleColumns, " WHERE a.image LIKE ? OR a.text LIKE ?") + std::string(kNewestFirst);
  const std::string pattern = LikePattern("%", mark, "%");
  return CollectRows<Article>(db->Query(ctx, stmt, {pattern, pattern}), Scanner(kArticleColumns));
}

Result<Article> articleRepository::GetByURL(const platform::Context& ctx, std::string_view url) {
  return ReadOne(*db, ctx, SelectByURL(), {url}, kArticleColumns);
}

Result<Article> articleRepository::GetByID(const platform::Context& ctx, int64_t id) {
  return ReadOne(*db, ctx, SelectByID(), {id}, kArticleColumns);
}

Result<int64_t> articleRepository::Add(const platform::Context& ctx, Article a) {
  auto args = platform::sql::Args(kArticleColumns, a);
  PLATFORM_ASSIGN_OR_RETURN(auto r, db->Exec(ctx, InsertArticle(), std::span<const Arg>(args)));
  return r.LastInsertId();
}

Status articleRepository::Update(const platform::Context& ctx, Article a) {
  auto args = platform::sql::Args(kArticleColumns, a, {a.ID});
  PLATFORM_TRY(db->Exec(ctx, UpdateArticle(), std::span<const Arg>(args)));
  return platform::Ok();
}

Status articleRepository::Delete(const platform::Context& ctx, int64_t id) {
  PLATFORM_TRY(db->Exec(ctx, "DELETE FROM article WHERE id = ?", {id}));
  return platform::Ok();
}

std::unique_ptr<interfaces::IArticleRepository> NewArticleRepository(
    std::shared_ptr<platform::sql::Executor> db, const platform::templates::Clock& clock) {
  return std::make_unique<articleRepository>(std::move(db), clock);
}

}  // namespace repositories
