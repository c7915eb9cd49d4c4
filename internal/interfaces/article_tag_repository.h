// The article-tag links' repository interface: the writes of table
// article_tag. The contract is on the class.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// The links between articles and tags (table article_tag); reads through them
// belong to IArticleRepository and ITagRepository.
//
// Errors: the database client's, unchanged; nothing is retried, logged or
// turned into another error. No method checks that the article or the tags
// exist, nor looks at how many rows changed: a link that is not there deletes
// as a success. An empty list of tags sends no statement and succeeds.
class IArticleTagRepository {
 public:
  virtual ~IArticleTagRepository() = default;
  // One link per listed tag, in list order; nothing checks for repeats or for links
  // already stored, so a tag listed twice is linked twice.
  virtual platform::Status Add(const platform::Context& ctx, int64_t article_id,
                               const std::vector<int64_t>& tag_ids) = 0;
  // Removes every link of the article to a listed tag, repeated links included.
  virtual platform::Status Delete(const platform::Context& ctx, int64_t article_id,
                                  const std::vector<int64_t>& tag_ids) = 0;
  // Removes every link of the article; an article without links succeeds.
  virtual platform::Status DeleteByArticleID(const platform::Context& ctx, int64_t article_id) = 0;
};

}  // namespace interfaces
