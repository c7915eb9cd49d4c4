// The change counter (table site_state, one row with id 1).
#pragma once

#include <cstdint>
#include <memory>

#include "internal/interfaces/site_state_repository.h"
#include "platform/sql/executor.h"
#include "platform/sql/pool.h"

namespace repositories {

// Holds no copy of the counter: each call goes to the database, so processes sharing the database
// see one another's bumps.
class siteStateRepository final : public interfaces::ISiteStateRepository {
 public:
  explicit siteStateRepository(std::shared_ptr<platform::sql::Executor> db) : db(std::move(db)) {}

  platform::Result<bool> Exists(const platform::Context& ctx) override;
  platform::Result<int64_t> GetChanges(const platform::Context& ctx) override;
  platform::Result<int64_t> Bump(const platform::Context& ctx) override;

 private:
  // Shared, so the executor lives at least as long as the repository.
  std::shared_ptr<platform::sql::Executor> db;
};

// Takes a pool, which the repository then uses through its Executor interface.
std::unique_ptr<interfaces::ISiteStateRepository> NewSiteStateRepository(
    std::shared_ptr<platform::sql::Pool> db);

}  // namespace repositories
