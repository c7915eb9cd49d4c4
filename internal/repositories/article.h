// The articles table, and the articles of one tag through article_tag.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/interfaces/article_repository.h"
#include "platform/sql/pool.h"
#include "platform/templates/clock.h"

namespace repositories {

// Turns calls on articles into SQL run through one shared executor, and rows into models. The
// archive, sitemap and article page reads first take the present moment from the clock as text and
// bind it to the statement, so an article whose time has not come stays out. Column lists shared
// between the statements and the scans keep the two in the same order. Failures come back in the
// returned Result. The object holds nothing but the executor and the clock, so these reads need no
// order of calls.
class articleRepository final : public interfaces::IArticleRepository {
 public:
  // clock tells the public reads what is published now; it must outlive the repository.
  articleRepository(std::shared_ptr<platform::sql::Executor> db,
                    const platform::templates::Clock& clock)
      : db(std::move(db)), clock(clock) {}

  platform::Result<int64_t> Add(const platform::Context& ctx, models::Article a) override;
  platform::Status Delete(const platform::Context& ctx, int64_t id) override;
  platform::Result<models::Article> GetByID(const platform::Context& ctx, int64_t id) override;
  platform::Result<models::Article> GetByURL(const platform::Context& ctx,
                                             std::string_view url) override;
  platform::Result<std::vector<models::ArticlePreview>> GetPublished(const platform::Context& ctx,
                                                                     models::Slice slice) override;
  platform::Result<std::vector<models::ArticlePreview>> GetPublishedByTagID(
      const platform::Context& ctx, int64_t tag_id, models::Slice slice) override;
  // The article page's read (article_page.cpp).
  platform::Result<models::ArticlePage> GetPublishedPage(const platform::Context& ctx,
                                                         std::string_view url,
                                                         size_t related) override;
  platform::Result<std::optional<std::time_t>> NextScheduled(const platform::Context& ctx) override;
  platform::Result<std::vector<models::ArticleSummary>> GetSummaries(
      const platform::Context& ctx, const models::ArticleFilter& filter,
      models::Slice slice) override;
  platform::Result<std::vector<models::Article>> GetNaming(const platform::Context& ctx,
                                                           std::string_view mark) override;
  platform::Status Update(const platform::Context& ctx, models::Article a) override;
  // The ways through the archive (article_archive.cpp).
  platform::Result<std::vector<models::Article>> GetNewest(const platform::Context& ctx,
                                                           size_t limit, int64_t tag_id) override;
  // Newest month first, months without a published article left out. Months compare as year * 100
  // + month: in March 2024 the bound is 202403, so December 2023 (202312) comes from the kept
  // counts and March is counted live.
  platform::Result<std::vector<models::ArchiveMonth>> GetArchiveMonths(
      const platform::Context& ctx) override;
  // Takes times from the month's first midnight up to, but not including, the next month's; month
  // 12 rolls over, so 2023, 12 ends before 2024-01-01 00:00:00.
  platform::Result<std::vector<models::ArticlePreview>> GetArchiveMonth(
      const platform::Context& ctx, int year, int month) override;
  // The sitemap's reads (article_archive.cpp).
  platform::Result<std::vector<models::ArticleAddress>> GetPublishedAddresses(
      const platform::Context& ctx, int64_t first_id, int64_t last_id, int64_t limit) override;
  // Block b covers ids b * block_size + 1 to (b + 1) * block_size, and the result is in ascending
  // order, empty when nothing is published. With block_size 1000 and highest published id 2500,
  // top is 2499 / 1000 = 2: blocks 0 and 1 are queried, and 2 is added unasked. block_size must be
  // positive, and a small one makes a long statement, with one branch per block.
  platform::Result<std::vector<int64_t>> GetPublishedIDBlocks(const platform::Context& ctx,
                                                              int64_t block_size) override;
  // The inner select stops at at_most rows, so 250 published articles with at_most 100 give 100: a
  // result equal to at_most means "at least that many".
  platform::Result<int64_t> CountPublished(const platform::Context& ctx, int64_t at_most) override;
  // The articles around one (article_page.cpp).
  platform::Result<models::ArticleSurroundings> GetSurroundings(const platform::Context& ctx,
                                                                std::string_view publish_time,
                                                                int64_t id,
                                                                size_t related) override;

 private:
  std::shared_ptr<platform::sql::Executor> db;
  const platform::templates::Clock& clock;
};

std::unique_ptr<interfaces::IArticleRepository> NewArticleRepository(
    std::shared_ptr<platform::sql::Executor> db,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

}  // namespace repositories
