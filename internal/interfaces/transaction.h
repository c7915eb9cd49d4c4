// The transactor's interface: writes through several repositories that are
// stored together or not at all (an article with its tag links and the change
// counter).
#pragma once

#include <functional>

#include "internal/interfaces/article_repository.h"
#include "internal/interfaces/article_tag_repository.h"
#include "internal/interfaces/search_repository.h"
#include "internal/interfaces/site_state_repository.h"
#include "internal/interfaces/tag_repository.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// The repositories of one database transaction: whatever they write is stored
// together or not at all.
struct TxRepositories {
  IArticleRepository& articles;
  IArticleTagRepository& articleTags;
  ITagRepository& tags;
  ISiteStateRepository& siteState;
  // The search index, written with every change of an article.
  ISearchRepository& search;
};

// Runs writes in one database transaction.
class ITransactor {
 public:
  virtual ~ITransactor() = default;
  // Starts a transaction, runs work with repositories bound to it and commits
  // when work succeeds. Gives work's error after rolling back (nothing is
  // stored), or the error of the start or the commit; only Ok means stored.
  virtual platform::Status InTransaction(
      const platform::Context& ctx,
      const std::function<platform::Status(TxRepositories&)>& work) = 0;
};

}  // namespace interfaces
