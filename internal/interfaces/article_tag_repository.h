#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

class IArticleTagRepository {
 public:
  virtual ~IArticleTagRepository() = default;
  virtual platform::Status Add(const platform::Context& ctx, int64_t article_id,
                               const std::vector<int64_t>& tag_ids) = 0;
  virtual platform::Status Delete(const platform::Context& ctx, int64_t article_id,
                                  const std::vector<int64_t>& tag_ids) = 0;
  virtual platform::Status DeleteByArticleID(const platform::Context& ctx, int64_t article_id) = 0;
};

}  // namespace interfaces
