#include "internal/repositories/tag.h"

#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Tag;
using platform::Result;
using platform::Status;
using platform::sql::CollectRows;
using platform::sql::Rows;

constexpr std::string_view kGetAllUsed =
    "SELECT t.id, t.url, t.tag FROM article_tag at, tag t WHERE t.id = at.tag_id AND "
    "at.article_id IN(SELECT id FROM article WHERE is_active = 1) GROUP BY t.id";
constexpr std::string_view kGetByURL = "SELECT id, url, tag FROM tag WHERE url = ? LIMIT 1";
constexpr std::string_view kGetByID = "SELECT id, url, tag FROM tag WHERE id = ? LIMIT 1";
constexpr std::string_view kGetAll = "SELECT id, url, tag FROM tag";
constexpr std::string_view kGetByArticleID =
    "SELECT t.id, t.url, t.tag FROM article_tag at, tag t WHERE t.id = at.tag_id AND "
    "at.article_id = ?";
// Followed by one "?" per article and ") ORDER BY ...".
constexpr std::string_view kGetByArticleIDs =
    "SELECT DISTINCT at.article_id, t.id, t.url, t.tag FROM article_tag at, tag t "
    "WHERE t.id = at.tag_id AND at.article_id IN (";
constexpr std::string_view kGetByArticleIDsOrder = ") ORDER BY at.article_id, t.id";
constexpr std::string_view kIsUsed = "SELECT COUNT(tag_id) FROM article_tag WHERE tag_id = ?";
constexpr std::string_view kAdd = "INSERT INTO tag (tag, url) VALUES (?, ?)";
constexpr std::string_view kUpdate = "UPDATE tag SET tag = ?, url = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM tag WHERE id = ?";

// The select lists name url before tag.
Status ScanTag(Rows& rows, Tag& t) { return rows.Scan({&t.ID, &t.URL, &t.Tag}); }

}  // namespace

Result<std::vector<Tag>> tagRepository::GetAllUsed(const platform::Context& ctx) {
  return CollectRows<Tag>(db->Query(ctx, kGetAllUsed), ScanTag);
}

Result<std::vector<Tag>> tagRepository::GetAll(const platform::Context& ctx) {
  return CollectRows<Tag>(db->Query(ctx, kGetAll), ScanTag);
}

Result<std::vector<Tag>> tagRepository::GetByArticleID(const platform::Context& ctx,
                                                       int64_t article_id) {
  return CollectRows<Tag>(db->Query(ctx, kGetByArticleID, {article_id}), ScanTag);
}

Result<std::vector<std::pair<int64_t, Tag>>> tagRepository::GetByArticleIDs(
    const platform::Context& ctx, std::span<const int64_t> article_ids) {
  std::vector<std::pair<int64_t, Tag>> list;
  if (article_ids.empty()) return list;
  std::string stmt(kGetByArticleIDs);
  std::vector<platform::sql::Arg> args;
  args.reserve(article_ids.size());
  for (int64_t id : article_ids) {
    stmt += args.empty() ? "?" : ", ?";
    args.emplace_back(id);
  }
  stmt += kGetByArticleIDsOrder;
  return CollectRows<std::pair<int64_t, Tag>>(
      db->Query(ctx, stmt, std::span<const platform::sql::Arg>(args)),
      [](Rows& rows, std::pair<int64_t, Tag>& p) {
        return rows.Scan({&p.first, &p.second.ID, &p.second.URL, &p.second.Tag});
      });
}

Result<Tag> tagRepository::GetByURL(const platform::Context& ctx, std::string_view url) {
  Tag t;
  PLATFORM_TRY(db->QueryRow(ctx, kGetByURL, {url}, {&t.ID, &t.URL, &t.Tag}));
  return t;
}

Result<Tag> tagRepository::GetByID(const platform::Context& ctx, int64_t id) {
  Tag t;
  PLATFORM_TRY(db->QueryRow(ctx, kGetByID, {id}, {&t.ID, &t.URL, &t.Tag}));
  return t;
}

Result<bool> tagRepository::IsUsed(const platform::Context& ctx, int64_t id) {
  int64_t count = 0;
  PLATFORM_TRY(db->QueryRow(ctx, kIsUsed, {id}, {&count}));
  return count > 0;
}

Status tagRepository::Add(const platform::Context& ctx, Tag t) {
  auto r = db->Exec(ctx, kAdd, {t.Tag, t.URL});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

Status tagRepository::Update(const platform::Context& ctx, Tag t) {
  auto r = db->Exec(ctx, kUpdate, {t.Tag, t.URL, t.ID});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

Status tagRepository::Delete(const platform::Context& ctx, int64_t id) {
  auto r = db->Exec(ctx, kDelete, {id});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

std::unique_ptr<interfaces::ITagRepository> NewTagRepository(
    std::shared_ptr<platform::sql::Executor> db) {
  return std::make_unique<tagRepository>(std::move(db));
}

}  // namespace repositories
