// The articles' repository interface: every read and write of table article,
// so that handlers never see SQL. The contract (returns, misses, errors) is
// on the class.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/models/article.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// The articles (table article).
//
// Errors: every method gives the database client's error unchanged (a
// connection that fails, a statement the server refuses, a row that does not
// scan); nothing is retried, logged or turned into another error. A single
// read that matches no row fails with platform::sql::ErrNoRows() (compare with
// Is()), never with an empty record; a list that matches no row is an empty
// vector and no error. Writes do not look at how many rows changed: an id that
// matches no row is a success that changes nothing.
//
// What a miss means is the caller's rule, written where each caller reads:
// the article page, the edit page and the previews answer 404, the delete
// page ends with ErrNoRows() as an internal error (500), and the URL-taken
// checks look only at whether a record came back.
class IArticleRepository {
 public:
  virtual ~IArticleRepository() = default;
  // Stores a new article (a.ID is not sent) and gives the id the database made for it.
  // A URL another article has is refused by the database's unique key.
  virtual platform::Result<int64_t> Add(const platform::Context& ctx, models::Article a) = 0;
  // Removes the article's row only; its tag links stay (IArticleTagRepository).
  virtual platform::Status Delete(const platform::Context& ctx, int64_t id) = 0;
  // Every article, active or not, newest first; empty when there is none.
  virtual platform::Result<std::vector<models::Article>> GetAll(const platform::Context& ctx) = 0;
  // The active articles, newest first; empty when there is none.
  virtual platform::Result<std::vector<models::ArticlePreview>> GetAllPreview(
      const platform::Context& ctx) = 0;
  // The article with that id, active or not; ErrNoRows() when there is none.
  virtual platform::Result<models::Article> GetByID(const platform::Context& ctx, int64_t id) = 0;
  // The article with that URL segment, active or not; ErrNoRows() when there is none.
  virtual platform::Result<models::Article> GetByURL(const platform::Context& ctx,
                                                     std::string_view url) = 0;
  // The active articles linked to the tag, newest first, an article linked twice listed
  // twice; empty for a tag without such links or an id no tag has.
  virtual platform::Result<std::vector<models::ArticlePreview>> GetPreviewByTagID(
      const platform::Context& ctx, int64_t tag_id) = 0;
  // Rewrites every column of the row whose id is a.ID.
  virtual platform::Status Update(const platform::Context& ctx, models::Article a) = 0;
};

}  // namespace interfaces
