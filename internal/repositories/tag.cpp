/*
 * Reads and writes tags and their links to articles through SQL statements built once from a
 * single column list. The reads of tags share one SELECT head and one row scanner, so the column
 * order is the same in the text and in the scan. Lookups by a key report a missing tag as
 * ErrNoRows, while list reads return an empty list. Nothing is cached, so each call sees the
 * database as it is.
 */
#include "internal/repositories/tag.h"

#include "internal/repositories/published.h"
#include "platform/sql/collect_rows.h"
#include "platform/sql/columns.h"

namespace repositories {
namespace {

using models::Tag;
using platform::Result;
using platform::Status;
using platform::sql::CollectRows;
using platform::sql::Rows;

// Every column of table tag but its id, in the order of every statement below.
constexpr platform::sql::Column<Tag> kTagColumnList[] = {
    {"url", &Tag::URL},
    {"tag", &Tag::Tag},
};
// A column added to the list reaches the selects, the insert, the update and the scan together.
constexpr std::span<const platform::sql::Column<Tag>> kTagColumns = kTagColumnList;

// "SELECT t.id, <columns> FROM " and what follows.
std::string Select(std::string_view rest) {
  // The id comes first because ScanTag puts its target ahead of the columns. `rest` must name the
  // tag table with the alias t.
  return "SELECT t.id, " + platform::sql::SelectList(kTagColumns, "t.") + " FROM " +
         std::string(rest);
}

// Each tag is probed in its links' index until one names a published article: the links of
// every article are never read as a whole.
const std::string kGetAllUsed =
    Select("tag t WHERE (SELECT 1 FROM article_tag at WHERE at.tag_id = t.id AND " +
           PublishedNow("at") + " LIMIT 1) IS NOT NULL ORDER BY t.id");
const std::string kGetByURL = Select("tag t WHERE t.url = ? LIMIT 1");
const std::string kGetByID = Select("tag t WHERE t.id = ? LIMIT 1");
// Has no ORDER BY, so the order of the tags is left to the database; the same holds for the tags
// of one article.
const std::string kGetAll = Select("tag t");
const std::string kGetByArticleID =
    Select("article_tag at, tag t WHERE t.id = at.tag_id AND at.article_id = ?");
// Followed by one "?" per article and ") ORDER BY ...".
const std::string kGetByArticleIDs = "SELECT DISTINCT at.article_id, t.id, " +
                                     platform::sql::SelectList(kTagColumns, "t.") +
                                     " FROM article_tag at, tag t "
                                     "WHERE t.id = at.tag_id AND at.article_id IN (";
// Keeps the tags of one article next to each other, so a caller can group the pairs in one pass.
constexpr std::string_view kGetByArticleIDsOrder = ") ORDER BY at.article_id, t.id";
// Counts links to articles of every state. A tag linked only to a draft is therefore used here,
// though GetAllUsed leaves it out.
constexpr std::string_view kIsUsed = "SELECT COUNT(tag_id) FROM article_tag WHERE tag_id = ?";
const std::string kAdd = "INSERT INTO tag (" + platform::sql::NameList(kTagColumns) + ") VALUES (" +
                         platform::sql::Placeholders(kTagColumns) + ")";
const std::string kUpdate =
    "UPDATE tag SET " + platform::sql::Assignments(kTagColumns) + " WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM tag WHERE id = ?";

// Fits the statements made by Select: the id, then the columns in list order.
Status ScanTag(Rows& rows, Tag& t) {
  return rows.Scan(platform::sql::Targets(kTagColumns, t, {&t.ID}));
}

// The one row of a read by a key; ErrNoRows() when there is none.
Result<Tag> ReadOne(platform::sql::Executor& db, const platform::Context& ctx,
                    std::string_view stmt, platform::sql::Arg key) {
  PLATFORM_ASSIGN_OR_RETURN(auto rows, CollectRows<Tag>(db.Query(ctx, stmt, {key}), ScanTag));
  // An empty result is a successful query, so it is turned into an error here to keep "not found"
  // apart from a tag with empty fields.
  if (rows.empty()) return platform::sql::ErrNoRows();
  return std::move(rows.front());
}

}  // namespace

Result<std::vector<Tag>> tagRepository::GetAllUsed(const platform::Context& ctx) {
  return CollectRows<Tag>(db->Query(ctx, kGetAllUsed, {PublishedNowArg(clock)}), ScanTag);
}

Result<std::vector<Tag>> tagRepository::GetAll(const platform::Context& ctx) {
  return CollectRows<Tag>(db->Query(ctx, kGetAll), ScanTag);
}

Result<std::vector<Tag>> tagRepository::GetByArticleID(const platform::Context& ctx,
                                                       int64_t article_id) {
  return CollectRows<Tag>(db->Query(ctx, kGetByArticleID, {article_id}), ScanTag);
}

// The tags of many articles in one query, as pairs of article id and tag. An article without tags
// has no pair, and an id given twice adds no rows, as IN only tests membership.
Result<std::vector<std::pair<int64_t, Tag>>> tagRepository::GetByArticleIDs(
    const platform::Context& ctx, std::span<const int64_t> article_ids) {
  std::vector<std::pair<int64_t, Tag>> list;
  // Without ids the statement would hold "IN ()", which is not valid SQL.
  if (article_ids.empty()) return list;
  std::string stmt(kGetByArticleIDs);
  std::vector<platform::sql::Arg> args;
  args.reserve(article_ids.size());
  for (int64_t id : article_ids) {
    // An empty args marks the first id, so the placeholder is added before its argument: two ids
    // give "IN (?, ?" and the tail closes the bracket.
    stmt += args.empty() ? "?" : ", ?";
    args.emplace_back(id);
  }
  stmt += kGetByArticleIDsOrder;
  return CollectRows<std::pair<int64_t, Tag>>(
      db->Query(ctx, stmt, std::span<const platform::sql::Arg>(args)),
      [](Rows& rows, std::pair<int64_t, Tag>& p) {
        // The statement selects the article id and the tag id ahead of the columns, so their
        // targets lead in that order.
        return rows.Scan(platform::sql::Targets(kTagColumns, p.second, {&p.first, &p.second.ID}));
      });
}

Result<Tag> tagRepository::GetByURL(const platform::Context& ctx, std::string_view url) {
  return ReadOne(*db, ctx, kGetByURL, url);
}

Result<Tag> tagRepository::GetByID(const platform::Context& ctx, int64_t id) {
  return ReadOne(*db, ctx, kGetByID, id);
}

Result<bool> tagRepository::IsUsed(const platform::Context& ctx, int64_t id) {
  int64_t count = 0;
  // COUNT returns one row even when nothing is linked, so an unknown id gives false and not
  // ErrNoRows.
  PLATFORM_TRY(db->QueryRow(ctx, kIsUsed, {id}, {&count}));
  return count > 0;
}

Status tagRepository::Add(const platform::Context& ctx, Tag t) {
  // t.ID is not among the columns: the database assigns the id, and it is not handed back.
  auto args = platform::sql::Args(kTagColumns, t);
  PLATFORM_TRY(db->Exec(ctx, kAdd, std::span<const platform::sql::Arg>(args)));
  return platform::Ok();
}

Status tagRepository::Update(const platform::Context& ctx, Tag t) {
  // The id goes last, to match the "WHERE id = ?" after the assignments. The number of rows
  // changed is not looked at, so an id no tag has still gives Ok.
  auto args = platform::sql::Args(kTagColumns, t, {t.ID});
  PLATFORM_TRY(db->Exec(ctx, kUpdate, std::span<const platform::sql::Arg>(args)));
  return platform::Ok();
}

// Deletes the tag row alone, with no statement for its links in article_tag. An id no tag has
// gives Ok here too.
Status tagRepository::Delete(const platform::Context& ctx, int64_t id) {
  PLATFORM_TRY(db->Exec(ctx, kDelete, {id}));
  return platform::Ok();
}

std::unique_ptr<interfaces::ITagRepository> NewTagRepository(
    std::shared_ptr<platform::sql::Executor> db, const platform::templates::Clock& clock) {
  return std::make_unique<tagRepository>(std::move(db), clock);
}

}  // namespace repositories
