// The articles table, and the articles of one tag through article_tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/interfaces/article_repository.h"
#include "platform/sql/pool.h"

namespace repositories {

class articleRepository final : public interfaces::IArticleRepository {
 public:
  explicit articleRepository(std::shared_ptr<platform::sql::Executor> db) : db(std::move(db)) {}

  platform::Result<int64_t> Add(const platform::Context& ctx, models::Article a) override;
  platform::Status Delete(const platform::Context& ctx, int64_t id) override;
  platform::Result<std::vector<models::Article>> GetAll(const platform::Context& ctx) override;
  platform::Result<std::vector<models::ArticlePreview>> GetAllPreview(
      const platform::Context& ctx) override;
  platform::Result<models::Article> GetByID(const platform::Context& ctx, int64_t id) override;
  platform::Result<models::Article> GetByURL(const platform::Context& ctx,
                                             std::string_view url) override;
  platform::Result<std::vector<models::ArticlePreview>> GetPreviewByTagID(
      const platform::Context& ctx, int64_t tag_id) override;
  platform::Status Update(const platform::Context& ctx, models::Article a) override;
  // The ways through the archive (article_archive.cpp).
  platform::Result<std::vector<models::Article>> GetNewest(const platform::Context& ctx,
                                                           std::string_view now, size_t limit,
                                                           int64_t tag_id) override;
  platform::Result<std::vector<models::ArchiveMonth>> GetArchiveMonths(
      const platform::Context& ctx, std::string_view now) override;
  platform::Result<std::vector<models::ArticlePreview>> GetArchiveMonth(
      const platform::Context& ctx, std::string_view now, int year, int month) override;
  platform::Result<models::ArticleSurroundings> GetSurroundings(const platform::Context& ctx,
                                                                std::string_view now,
                                                                std::string_view publish_time,
                                                                int64_t id,
                                                                size_t related) override;

 private:
  std::shared_ptr<platform::sql::Executor> db;
};

std::unique_ptr<interfaces::IArticleRepository> NewArticleRepository(
    std::shared_ptr<platform::sql::Executor> db);

}  // namespace repositories
