// The tags' repository interface: every read and write of table tag and the
// reads that join it to articles. The contract is on the class.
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

// The tags (table tag), and the reads through their links to articles.
//
// Errors: as IArticleRepository's. Every method gives the database client's
// error unchanged; a single read that matches no row fails with
// platform::sql::ErrNoRows(), a list that matches no row is an empty vector,
// and writes to an id that matches no row succeed and change nothing. Lists
// whose order is not said come in the database's order.
//
// What a miss means is the caller's rule, written where each caller reads: the
// tag page answers 404, the edit and delete pages end with ErrNoRows() as an
// internal error (500), and the URL-taken checks look only at whether a record
// came back.
class ITagRepository {
 public:
  virtual ~ITagRepository() = default;
  // Stores a new tag (t.ID is not sent, the new id is not read). A URL another tag
  // has is refused by the database's unique key.
  virtual platform::Status Add(const platform::Context& ctx, models::Tag t) = 0;
  // Removes the tag's row only; links that name it stay.
  virtual platform::Status Delete(const platform::Context& ctx, int64_t id) = 0;
  // Every tag; empty when there is none.
  virtual platform::Result<std::vector<models::Tag>> GetAll(const platform::Context& ctx) = 0;
  // Each tag linked to at least one published article (repositories/published.h), once, by
  // id; empty when there is none.
  virtual platform::Result<std::vector<models::Tag>> GetAllUsed(const platform::Context& ctx) = 0;
  // The tags linked to the article (a tag linked twice is listed twice, a link whose
  // tag is gone not at all); empty for an article without links or an unknown id.
  virtual platform::Result<std::vector<models::Tag>> GetByArticleID(const platform::Context& ctx,
                                                                    int64_t article_id) = 0;
  // The tag with that id; ErrNoRows() when there is none.
  virtual platform::Result<models::Tag> GetByID(const platform::Context& ctx, int64_t id) = 0;
  // The tag with that URL segment; ErrNoRows() when there is none.
  virtual platform::Result<models::Tag> GetByURL(const platform::Context& ctx,
                                                 std::string_view url) = 0;
  // Whether any link names the tag, whether its article is active or not; false for
  // an id no link has.
  virtual platform::Result<bool> IsUsed(const platform::Context& ctx, int64_t id) = 0;
  // Rewrites the name and URL of the row whose id is t.ID.
  virtual platform::Status Update(const platform::Context& ctx, models::Tag t) = 0;
  // The tags of several articles in one read: (article id, tag) pairs ordered by
  // article id, then tag id, each link once; nothing for no articles.
  virtual platform::Result<std::vector<std::pair<int64_t, models::Tag>>> GetByArticleIDs(
      const platform::Context& ctx, std::span<const int64_t> article_ids) = 0;
};

}  // namespace interfaces
