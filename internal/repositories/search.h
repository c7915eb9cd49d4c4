// The search index (table article_search) and its word counts (table search_term),
// read with the articles and their tags.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "internal/interfaces/search_repository.h"
#include "platform/sql/pool.h"
#include "platform/templates/clock.h"

namespace repositories {

class searchRepository final : public interfaces::ISearchRepository {
 public:
  // clock tells Find what is published now; it must outlive the repository.
  explicit searchRepository(
      std::shared_ptr<platform::sql::Executor> db,
      const platform::templates::Clock& clock = platform::templates::SystemClock())
      : db(std::move(db)), clock(clock) {}

  platform::Status Put(const platform::Context& ctx, int64_t id, const models::Article& a) override;
  platform::Status Remove(const platform::Context& ctx, int64_t id) override;
  platform::Result<interfaces::SearchPage> Find(const platform::Context& ctx,
                                                std::string_view boolean_query, int64_t limit,
                                                int64_t offset) override;

 private:
  std::shared_ptr<platform::sql::Executor> db;
  const platform::templates::Clock& clock;
};

std::unique_ptr<interfaces::ISearchRepository> NewSearchRepository(
    std::shared_ptr<platform::sql::Executor> db,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

// Writes the index entry of every stored article again where it differs, removes
// the entries of articles that no longer exist, and keeps the word counts
// (search_term) right all along: each batch of `batch` articles is one
// transaction that changes the entries and the counts together. Gives the number
// of articles indexed. A server may keep serving meanwhile, and an article
// changed during the run is indexed by its own change.
platform::Result<int64_t> RebuildSearchIndex(platform::sql::Pool& db, const platform::Context& ctx,
                                             int64_t batch = 200);

}  // namespace repositories
