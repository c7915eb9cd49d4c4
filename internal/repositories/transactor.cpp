/*
 * Runs a caller's work on five repositories that share one database transaction, so their writes
 * are stored together or not at all. InTransaction begins the transaction, hands the repositories
 * to the work, then commits on success or rolls back on an error status. The repositories are
 * locals of that call, so the work must not keep references to them.
 */
#include "internal/repositories/transactor.h"

#include "internal/repositories/article.h"
#include "internal/repositories/article_tag.h"
#include "internal/repositories/search.h"
#include "internal/repositories/site_state.h"
#include "internal/repositories/tag.h"
#include "platform/sql/tx.h"

namespace repositories {
namespace {

class transactor final : public interfaces::ITransactor {
 public:
  explicit transactor(std::shared_ptr<platform::sql::Pool> db) : db(std::move(db)) {}

  platform::Status InTransaction(
      const platform::Context& ctx,
      const std::function<platform::Status(interfaces::TxRepositories&)>& work) override {
    // If Begin fails, its error is returned and the work never runs.
    PLATFORM_ASSIGN_OR_RETURN(auto tx, db->Begin(ctx));
    articleRepository articles(tx, platform::templates::SystemClock());
    articleTagRepository articleTags(tx);
    tagRepository tags(tx, platform::templates::SystemClock());
    siteStateRepository siteState(tx);
    searchRepository search(tx);
    interfaces::TxRepositories repos{articles, articleTags, tags, siteState, search};
    if (platform::Status s = work(repos); !s.ok()) {
      // The work's error is the one to report; a failed rollback stores nothing either.
      (void)(tx)->Rollback();
      return s;
    }
    // A failed commit reaches the caller as this status, even though the work succeeded.
    return (tx)->Commit();
  }

 private:
  std::shared_ptr<platform::sql::Pool> db;
};

}  // namespace

std::unique_ptr<interfaces::ITransactor> NewTransactor(std::shared_ptr<platform::sql::Pool> db) {
  return std::make_unique<transactor>(std::move(db));
}

}  // namespace repositories
