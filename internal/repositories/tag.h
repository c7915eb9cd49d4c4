// The tags table, the tags in use and the tags of one article through article_tag.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "internal/interfaces/tag_repository.h"
#include "platform/sql/pool.h"
#include "platform/templates/clock.h"

namespace repositories {

// Turns each call into one statement at most and keeps no tags between calls. Missing tags are
// errors only for GetByID and GetByURL.
class tagRepository final : public interfaces::ITagRepository {
 public:
  // clock tells GetAllUsed what is published now; it must outlive the repository.
  tagRepository(std::shared_ptr<platform::sql::Executor> db,
                const platform::templates::Clock& clock)
      : db(std::move(db)), clock(clock) {}

  // The id in t is ignored.
  platform::Status Add(const platform::Context& ctx, models::Tag t) override;
  platform::Status Delete(const platform::Context& ctx, int64_t id) override;
  platform::Result<std::vector<models::Tag>> GetAll(const platform::Context& ctx) override;
  // Tags with at least one article published at the moment of the call, in order of id.
  platform::Result<std::vector<models::Tag>> GetAllUsed(const platform::Context& ctx) override;
  platform::Result<std::vector<models::Tag>> GetByArticleID(const platform::Context& ctx,
                                                            int64_t article_id) override;
  platform::Result<models::Tag> GetByID(const platform::Context& ctx, int64_t id) override;
  platform::Result<models::Tag> GetByURL(const platform::Context& ctx,
                                         std::string_view url) override;
  // True for a link to any article, published or not.
  platform::Result<bool> IsUsed(const platform::Context& ctx, int64_t id) override;
  platform::Status Update(const platform::Context& ctx, models::Tag t) override;
  // Pairs ordered by article id, then tag id; no query is sent for an empty list.
  platform::Result<std::vector<std::pair<int64_t, models::Tag>>> GetByArticleIDs(
      const platform::Context& ctx, std::span<const int64_t> article_ids) override;

 private:
  std::shared_ptr<platform::sql::Executor> db;
  // Held by reference and read on each GetAllUsed call, so a scheduled article's tags appear once
  // its time comes, without a new repository.
  const platform::templates::Clock& clock;
};

// The default follows the system time; passing another clock lets a caller decide what counts as
// now.
std::unique_ptr<interfaces::ITagRepository> NewTagRepository(
    std::shared_ptr<platform::sql::Executor> db,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

}  // namespace repositories
