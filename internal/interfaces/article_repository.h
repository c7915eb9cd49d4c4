#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/models/article.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

class IArticleRepository {
 public:
  virtual ~IArticleRepository() = default;
  virtual platform::Result<int64_t> Add(const platform::Context& ctx, models::Article a) = 0;
  virtual platform::Status Delete(const platform::Context& ctx, int64_t id) = 0;
  virtual platform::Result<std::vector<models::Article>> GetAll(const platform::Context& ctx) = 0;
  virtual platform::Result<std::vector<models::ArticlePreview>> GetAllPreview(
      const platform::Context& ctx) = 0;
  virtual platform::Result<models::Article> GetByID(const platform::Context& ctx, int64_t id) = 0;
  virtual platform::Result<models::Article> GetByURL(const platform::Context& ctx,
                                                     std::string_view url) = 0;
  virtual platform::Result<std::vector<models::ArticlePreview>> GetPreviewByTagID(
      const platform::Context& ctx, int64_t tag_id) = 0;
  virtual platform::Status Update(const platform::Context& ctx, models::Article a) = 0;
};

}  // namespace interfaces
