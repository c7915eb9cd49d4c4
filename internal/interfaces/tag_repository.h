#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/models/tag.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

class ITagRepository {
 public:
  virtual ~ITagRepository() = default;
  virtual platform::Status Add(const platform::Context& ctx, models::Tag t) = 0;
  virtual platform::Status Delete(const platform::Context& ctx, int64_t id) = 0;
  virtual platform::Result<std::vector<models::Tag>> GetAll(const platform::Context& ctx) = 0;
  virtual platform::Result<std::vector<models::Tag>> GetAllUsed(const platform::Context& ctx) = 0;
  virtual platform::Result<std::vector<models::Tag>> GetByArticleID(const platform::Context& ctx,
                                                                    int64_t article_id) = 0;
  virtual platform::Result<models::Tag> GetByID(const platform::Context& ctx, int64_t id) = 0;
  virtual platform::Result<models::Tag> GetByURL(const platform::Context& ctx,
                                                 std::string_view url) = 0;
  virtual platform::Result<bool> IsUsed(const platform::Context& ctx, int64_t id) = 0;
  virtual platform::Status Update(const platform::Context& ctx, models::Tag t) = 0;
  // The tags of several articles in one read: (article id, tag) pairs ordered by
  // article id, then tag id, each link once; nothing for no articles.
  virtual platform::Result<std::vector<std::pair<int64_t, models::Tag>>> GetByArticleIDs(
      const platform::Context& ctx, std::span<const int64_t> article_ids) = 0;
};

}  // namespace interfaces
