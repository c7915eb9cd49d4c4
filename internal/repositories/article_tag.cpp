/*
 * Changes the rows of article_tag for one article at a time, given a list of tag ids. Add and
 * Delete pass their list to InSlices, which cuts it by the limit for that statement, has the
 * matching builder write text and arguments for the slice, and executes the result before going
 * on. The builders touch no database, so their output can be checked alone. They need at least one
 * tag, which InSlices ensures, as its loop does not run for an empty list.
 */
#include "internal/repositories/article_tag.h"

#include <algorithm>

namespace repositories {

using platform::Status;

namespace {

// Runs the statement that make() builds for each slice of at most `most` tags, in order;
// stops at the first failure.
template <class Make>
Status InSlices(platform::sql::Executor& db, const platform::Context& ctx,
                std::span<const int64_t> tag_ids, size_t most, Make make) {
  // With 70000 tags and a limit of 32767 the slices hold 32767, 32767 and 4466 tags.
  for (size_t at = 0; at < tag_ids.size(); at += most) {
    LinkStatement s = make(tag_ids.subspan(at, std::min(most, tag_ids.size() - at)));
    PLATFORM_TRY(db.Exec(ctx, s.text, s.args));
  }
  return platform::Ok();
}

}  // namespace

LinkStatement AddLinksStatement(int64_t article_id, std::span<const int64_t> tag_ids) {
  LinkStatement s;
  s.text = "INSERT INTO article_tag (article_id, tag_id) VALUES ";
  s.args.reserve(2 * tag_ids.size());
  for (int64_t tag_id : tag_ids) {
    s.text += "(?, ?),";
    s.args.emplace_back(article_id);
    s.args.emplace_back(tag_id);
  }
  // Each group ended in a comma, and the last one would break the syntax. For an empty list this
  // would cut the blank after VALUES instead.
  s.text.pop_back();
  return s;
}

LinkStatement DeleteLinksStatement(int64_t article_id, std::span<const int64_t> tag_ids) {
  LinkStatement s;
  s.text = "DELETE FROM article_tag WHERE article_id = ? AND tag_id IN (";
  s.args.reserve(1 + tag_ids.size());
  // The article's placeholder stands before the IN list, so its argument goes first. It takes one
  // of the 65,535 places, which leaves 65534 for tags.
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
  return InSlices(*db, ctx, tag_ids, kMaxLinksAdded, [&](std::span<const int64_t> slice) {
    return AddLinksStatement(article_id, slice);
  });
}

Status articleTagRepository::Delete(const platform::Context& ctx, int64_t article_id,
                                    const std::vector<int64_t>& tag_ids) {
  return InSlices(*db, ctx, tag_ids, kMaxLinksDeleted, [&](std::span<const int64_t> slice) {
    return DeleteLinksStatement(article_id, slice);
  });
}

Status articleTagRepository::DeleteByArticleID(const platform::Context& ctx, int64_t article_id) {
  // One placeholder covers any number of links, so this needs no slices.
  PLATFORM_TRY(db->Exec(ctx, "DELETE FROM article_tag WHERE article_id = ?", {article_id}));
  return platform::Ok();
}

std::unique_ptr<interfaces::IArticleTagRepository> NewArticleTagRepository(
    std::shared_ptr<platform::sql::Executor> db) {
  return std::make_unique<articleTagRepository>(std::move(db));
}

}  // namespace repositories
