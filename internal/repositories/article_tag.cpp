#include "internal/repositories/article_tag.h"

namespace repositories {

using platform::Status;

LinkStatement AddLinksStatement(int64_t article_id, const std::vector<int64_t>& tag_ids) {
  LinkStatement s;
  s.text = "INSERT INTO article_tag (article_id, tag_id) VALUES ";
  s.args.reserve(2 * tag_ids.size());
  for (int64_t tag_id : tag_ids) {
    s.text += "(?, ?),";
    s.args.emplace_back(article_id);
    s.args.emplace_back(tag_id);
  }
  s.text.pop_back();
  return s;
}

LinkStatement DeleteLinksStatement(int64_t article_id, const std::vector<int64_t>& tag_ids) {
  LinkStatement s;
  s.text = "DELETE FROM article_tag WHERE article_id = ? AND tag_id IN (";
  s.args.reserve(1 + tag_ids.size());
  s.args.emplace_back(article_id);
  for (int64_t tag_id : tag_ids) {
    s.text += "?,";
    s.args.emplace_back(tag_id);
  }
  s.text.pop_back();
  s.text += ")";
  return s;
}

Status articleTagRepository::Add(const platform::Context& ctx, int64_t article_id,
                                 const std::vector<int64_t>& tag_ids) {
  if (tag_ids.empty()) return platform::Ok();
  LinkStatement s = AddLinksStatement(article_id, tag_ids);
  auto r = db->Exec(ctx, s.text, s.args);
  if (!r.ok()) return r.error();
  return platform::Ok();
}

Status articleTagRepository::Delete(const platform::Context& ctx, int64_t article_id,
                                    const std::vector<int64_t>& tag_ids) {
  if (tag_ids.empty()) return platform::Ok();
  LinkStatement s = DeleteLinksStatement(article_id, tag_ids);
  auto r = db->Exec(ctx, s.text, s.args);
  if (!r.ok()) return r.error();
  return platform::Ok();
}

Status articleTagRepository::DeleteByArticleID(const platform::Context& ctx, int64_t article_id) {
  auto r = db->Exec(ctx, "DELETE FROM article_tag WHERE article_id = ?", {article_id});
  if (!r.ok()) return r.error();
  return platform::Ok();
}

std::unique_ptr<interfaces::IArticleTagRepository> NewArticleTagRepository(
    std::shared_ptr<platform::sql::Pool> db) {
  return std::make_unique<articleTagRepository>(std::move(db));
}

}  // namespace repositories
