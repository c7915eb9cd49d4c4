// The articles' repository interface: every read and write of table article,
// so that handlers never see SQL. The contract (returns, misses, errors) is
// on the class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>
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
  // The article with that id, active or not; ErrNoRows() when there is none.
  virtual platform::Result<models::Article> GetByID(const platform::Context& ctx, int64_t id) = 0;
  // The article with that URL segment, active or not; ErrNoRows() when there is none.
  virtual platform::Result<models::Article> GetByURL(const platform::Context& ctx,
                                                     std::string_view url) = 0;

  // The reads of the public pages see only what is published now (repositories/published.h)
  // and never read an article's text, but the article page's own. Lists are newest first
  // (publication time, then id, both descending), so that slices of one list never overlap;
  // a slice past the end is empty.

  // A slice of the published articles.
  virtual platform::Result<std::vector<models::ArticlePreview>> GetPublished(
      const platform::Context& ctx, models::Slice slice) = 0;
  // The addresses of the published articles whose ids run from first_id to last_id (both
  // included), by id, at most `limit` of them; read from an index alone.
  virtual platform::Result<std::vector<models::ArticleAddress>> GetPublishedAddresses(
      const platform::Context& ctx, int64_t first_id, int64_t last_id, int64_t limit) = 0;
  // The numbers of the blocks of `block_size` ids that hold a published article, ascending:
  // block b holds the ids b * block_size + 1 to (b + 1) * block_size. Two statements, one
  // index seek per block, however many articles there are.
  virtual platform::Result<std::vector<int64_t>> GetPublishedIDBlocks(const platform::Context& ctx,
                                                                      int64_t block_size) = 0;
  // A slice of the published articles linked to the tag, each once; empty for a tag without
  // such links or an id no tag has.
  virtual platform::Result<std::vector<models::ArticlePreview>> GetPublishedByTagID(
      const platform::Context& ctx, int64_t tag_id, models::Slice slice) = 0;
  // How many articles are published, counted no further than at_most (more give at_most).
  virtual platform::Result<int64_t> CountPublished(const platform::Context& ctx,
                                                   int64_t at_most) = 0;
  // The published article with that URL segment, its tags (each once, by id) and what
  // surrounds it (as GetSurroundings gives it, with up to `related` related articles), in
  // one statement; ErrNoRows() when no published article has it.
  virtual platform::Result<models::ArticlePage> GetPublishedPage(const platform::Context& ctx,
                                                                 std::string_view url,
                                                                 size_t related) = 0;
  // The second the first scheduled article (active, not yet due) falls due, or nullopt when
  // none is.
  virtual platform::Result<std::optional<std::time_t>> NextScheduled(
      const platform::Context& ctx) = 0;

  // A slice of the articles the filter lets through, active or not, as the administration's
  // list prints them.
  virtual platform::Result<std::vector<models::ArticleSummary>> GetSummaries(
      const platform::Context& ctx, const models::ArticleFilter& filter, models::Slice slice) = 0;
  // Every article, active or not, whose image or text holds `mark` (the uploads'
  // address, so the images page sees which article uses which file), newest first;
  // each with its id, URL, title, image and text.
  virtual platform::Result<std::vector<models::Article>> GetNaming(const platform::Context& ctx,
                                                                   std::string_view mark) = 0;
  // Rewrites every column of the row whose id is a.ID.
  virtual platform::Status Update(const platform::Context& ctx, models::Article a) = 0;

  // The ways through the archive; each reads only what is published now.

  // The `limit` newest published articles with their texts, newest first (the
  // feeds); only those linked to the tag when tag_id is above 0.
  virtual platform::Result<std::vector<models::Article>> GetNewest(const platform::Context& ctx,
                                                                   size_t limit,
                                                                   int64_t tag_id) = 0;
  // The months with published articles and their counts, newest first.
  virtual platform::Result<std::vector<models::ArchiveMonth>> GetArchiveMonths(
      const platform::Context& ctx) = 0;
  // The published articles of one month, newest first; empty for a month
  // without any.
  virtual platform::Result<std::vector<models::ArticlePreview>> GetArchiveMonth(
      const platform::Context& ctx, int year, int month) = 0;
  // What surrounds an article, in one statement: the published article just
  // before (older) and just after (newer) it, ties in time ordered by id, and up
  // to `related` other published articles that share tags with it, most shared
  // tags first, then newest. A side without an article has ID 0. Each preview
  // carries what the lists print (no UpdatedTime).
  virtual platform::Result<models::ArticleSurroundings> GetSurroundings(
      const platform::Context& ctx, std::string_view publish_time, int64_t id, size_t related) = 0;
};

}  // namespace interfaces
