// The links between articles and tags (table article_tag).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "internal/interfaces/article_tag_repository.h"
#include "platform/sql/arg.h"
#include "platform/sql/pool.h"

namespace repositories {

class articleTagRepository final : public interfaces::IArticleTagRepository {
 public:
  explicit articleTagRepository(std::shared_ptr<platform::sql::Executor> db) : db(std::move(db)) {}

  // Both send one statement for the whole list, and none for an empty list; a
  // list beyond the placeholders one statement may carry (65,535) goes in as
  // few statements as fit, which only a transaction stores all or nothing of.
  platform::Status Add(const platform::Context& ctx, int64_t article_id,
                       const std::vector<int64_t>& tag_ids) override;
  platform::Status Delete(const platform::Context& ctx, int64_t article_id,
                          const std::vector<int64_t>& tag_ids) override;
  platform::Status DeleteByArticleID(const platform::Context& ctx, int64_t article_id) override;

 private:
  std::shared_ptr<platform::sql::Executor> db;
};

std::unique_ptr<interfaces::IArticleTagRepository> NewArticleTagRepository(
    std::shared_ptr<platform::sql::Executor> db);

// The most links one statement adds (two placeholders each) or deletes.
inline constexpr size_t kMaxLinksAdded = 32767;
inline constexpr size_t kMaxLinksDeleted = 65534;

// A statement built for a list of tags, with its arguments in placeholder order.
struct LinkStatement {
  std::string text;
  std::vector<platform::sql::Arg> args;
};
// "INSERT INTO article_tag (article_id, tag_id) VALUES (?, ?),(?, ?)" with
// article, tag, article, tag...; tag_ids must not be empty.
LinkStatement AddLinksStatement(int64_t article_id, std::span<const int64_t> tag_ids);
// "DELETE FROM article_tag WHERE article_id = ? AND tag_id IN (?,?)" with
// article, tags...; tag_ids must not be empty.
LinkStatement DeleteLinksStatement(int64_t article_id, std::span<const int64_t> tag_ids);

}  // namespace repositories
