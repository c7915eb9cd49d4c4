/*
 * Reads and writes table article through a shared SQL executor. The statements are put together
 * from column lists, and the same lists drive the arguments and the row scanners, so names,
 * placeholders and values stay in step. What counts as published or scheduled is decided against
 * the clock given at construction, whose time is bound as an argument to each such query. Client
 * errors are passed on to the caller.
 */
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

// Built on the first call and kept for the program's life, like the other statements here, so the
// reference stays valid.
const std::string& SelectByURL() {
  static const std::string s = Select(kArticleColumns, " WHERE a.url = ? LIMIT 1");
  return s;
}
const std::string& SelectByID() {
  static const std::string s = Select(kArticleColumns, " WHERE a.id = ? LIMIT 1");
  return s;
}
// The inner select picks the ids of one slice; SliceOf wraps it to read the preview columns.
// Arguments go in the order now, limit, offset.
const std::string& SelectPublished() {
  static const std::string s =
      SliceOf(kPreviewColumns, "SELECT a.id FROM article a WHERE " + PublishedNow("a") +
                                   std::string(kNewestFirst) + " LIMIT ? OFFSET ?");
  return s;
}
// The tag's slice comes from its links' copies of the articles' state and time alone.
const std::string& SelectPublishedByTag() {
  // Grouping folds repeated links with the same time, so an article linked twice takes one place
  // in the slice. The id settles the order of articles published in the same second, which keeps
  // pages from overlapping. Arguments: tag id, now, limit, offset.
  static const std::string s = SliceOf(
      kPreviewColumns,
      "SELECT at.article_id AS id FROM article_tag at WHERE at.tag_id = ? AND " +
          PublishedNow("at") +
          " GROUP BY at.publish_time, at.article_id ORDER BY at.publish_time DESC, at.article_id "
          "DESC LIMIT ? OFFSET ?");
  return s;
}
const std::string& InsertArticle() {
  static const std::string s = "INSERT INTO article (" + platform::sql::NameList(kArticleColumns) +
                               ") VALUES (" + platform::sql::Placeholders(kArticleColumns) + ")";
  return s;
}
// The id comes after all assigned columns, so it must be the last argument.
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
  // A failed query returns here with its own error, so ErrNoRows() below means only that the key
  // matched nothing.
  PLATFORM_ASSIGN_OR_RETURN(auto rows, CollectRows<T>(db.Query(ctx, stmt, args), Scanner(columns)));
  if (rows.empty()) return platform::sql::ErrNoRows();
  return std::move(rows.front());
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

// Gives the earliest time still ahead, or an empty optional when nothing is scheduled.
Result<std::optional<std::time_t>> articleRepository::NextScheduled(const platform::Context& ctx) {
  static const std::string stmt =
      "SELECT MIN(a.publish_time) FROM article a WHERE " + ScheduledNow("a");
  platform::NullableText next;
  PLATFORM_TRY(db->QueryRow(ctx, stmt, {PublishedNowArg(clock)}, {&next}));
  // MIN over no rows still yields one row, holding NULL; that is the normal case of nothing
  // scheduled.
  if (!next.valid) return std::optional<std::time_t>();
  std::time_t at = WallClockSecond(next.text);
  // An unreadable time is an error and not an empty optional, so a caller cannot mistake it for
  // nothing scheduled.
  if (at < 0) return platform::Error("next scheduled article: unreadable time " + next.text);
  return std::optional<std::time_t>(at);
}

Result<std::vector<Article>> articleRepository::GetNaming(const platform::Context& ctx,
                                                          std::string_view mark) {
  // There is no test for published, so drafts and scheduled articles are found too, and no limit.
  // One pattern is bound twice, for the image and for the text; a NULL image simply does not
  // match.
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

// Returns the id the database gave the new row.
Result<int64_t> articleRepository::Add(const platform::Context& ctx, Article a) {
  auto args = platform::sql::Args(kArticleColumns, a);
  PLATFORM_ASSIGN_OR_RETURN(auto r, db->Exec(ctx, InsertArticle(), std::span<const Arg>(args)));
  return r.LastInsertId();
}

Status articleRepository::Update(const platform::Context& ctx, Article a) {
  // The extra a.ID fills the placeholder of WHERE id = ?.
  auto args = platform::sql::Args(kArticleColumns, a, {a.ID});
  PLATFORM_TRY(db->Exec(ctx, UpdateArticle(), std::span<const Arg>(args)));
  return platform::Ok();
}

// The number of rows removed is not looked at, so an unknown id ends in Ok as well.
Status articleRepository::Delete(const platform::Context& ctx, int64_t id) {
  PLATFORM_TRY(db->Exec(ctx, "DELETE FROM article WHERE id = ?", {id}));
  return platform::Ok();
}

// The executor is shared, so several repositories can work over the same one.
std::unique_ptr<interfaces::IArticleRepository> NewArticleRepository(
    std::shared_ptr<platform::sql::Executor> db, const platform::templates::Clock& clock) {
  return std::make_unique<articleRepository>(std::move(db), clock);
}

}  // namespace repositories
