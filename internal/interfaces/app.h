// The service container's interface: what handlers and services reach the
// shared services through, so that each can be replaced on its own.
//
// Every getter returns a reference to a service made once at start-up and
// owned by the container; it stays valid for the container's lifetime and is
// never null. Getters do no work and cannot fail.
#pragma once

#include "internal/interfaces/article_repository.h"
#include "internal/interfaces/article_tag_repository.h"
#include "internal/interfaces/cache.h"
#include "internal/interfaces/env.h"
#include "internal/interfaces/mailer.h"
#include "internal/interfaces/search_repository.h"
#include "internal/interfaces/site_state.h"
#include "internal/interfaces/tag_repository.h"
#include "internal/interfaces/transaction.h"

namespace platform::sql {
class Pool;
}
namespace platform::http {
class Server;
}

namespace interfaces {

// The service container: every shared service, made once at start-up.
class IApp {
 public:
  virtual ~IApp() = default;
  virtual IArticleRepository& GetArticleRepository() const = 0;
  virtual IArticleTagRepository& GetArticleTagRepository() const = 0;
  virtual ICache& GetCacheService() const = 0;
  virtual platform::sql::Pool& GetDBService() const = 0;
  virtual const IEnv& GetEnvService() const = 0;
  virtual platform::http::Server& GetWebServer() const = 0;
  virtual const IMailer& GetMailerService() const = 0;
  virtual ITagRepository& GetTagRepository() const = 0;
  // Writes that must be stored together (an article with its links).
  virtual ITransactor& GetTransactor() const = 0;
  // The change counter shared by every server on the database; administration
  // changes bump it in their transaction and call Changed() once committed.
  virtual ISiteState& GetSiteStateService() const = 0;
  // The search index of the published articles.
  virtual ISearchRepository& GetSearchRepository() const = 0;
};

}  // namespace interfaces
