#include "internal/app/app.h"

#include "internal/repositories/article.h"
#include "internal/repositories/article_tag.h"
#include "internal/repositories/search.h"
#include "internal/repositories/site_state.h"
#include "internal/repositories/tag.h"
#include "internal/repositories/transactor.h"
#include "internal/services/cache/cache.h"
#include "internal/services/config/config.h"
#include "internal/services/db/db.h"
#include "internal/services/env/env.h"
#include "internal/services/handler/admin/image.h"
#include "internal/services/mailer/mailer.h"
#include "internal/services/router/router.h"
#include "internal/services/site_state/site_state.h"
#include "platform/http/middleware.h"
#include "platform/http/server.h"
#include "platform/sql/pool.h"

namespace app {

App::App() = default;
App::~App() = default;

interfaces::IArticleRepository& App::GetArticleRepository() const { return *articleRepository; }
interfaces::IArticleTagRepository& App::GetArticleTagRepository() const {
  return *articleTagRepository;
}
interfaces::ICache& App::GetCacheService() const { return *cache; }
platform::sql::Pool& App::GetDBService() const { return *db; }
const interfaces::IEnv& App::GetEnvService() const { return *env; }
platform::http::Server& App::GetWebServer() const { return *webServer; }
const interfaces::IMailer& App::GetMailerService() const { return *mailer; }
interfaces::ITagRepository& App::GetTagRepository() const { return *tagRepository; }
interfaces::ITransactor& App::GetTransactor() const { return *transactor; }
interfaces::ISiteState& App::GetSiteStateService() const { return *siteState; }
interfaces::ISearchRepository& App::GetSearchRepository() const { return *searchRepository; }

platform::Result<std::unique_ptr<App>> Init(std::span<const std::string_view> args,
                                            const platform::templates::Clock& clock) {
  auto a = std::make_unique<App>();

  PLATFORM_ASSIGN_OR_RETURN(auto settings, services::env::Init(args));
  a->env = std::move(settings);

  PLATFORM_ASSIGN_OR_RETURN(a->db, services::db::Init(*a->env));

  a->articleRepository = repositories::NewArticleRepository(a->db, clock);
  a->tagRepository = repositories::NewTagRepository(a->db, clock);
  a->articleTagRepository = repositories::NewArticleTagRepository(a->db);
  a->transactor = repositories::NewTransactor(a->db);
  a->searchRepository = repositories::NewSearchRepository(a->db, clock);

  a->cache = services::cache::Init(a->env->GetCacheMaxBytes(), clock);
  // Before anything listens: says so on standard error when the table is missing.
  a->siteState = services::site_state::Init(repositories::NewSiteStateRepository(a->db), *a->cache);
  a->mailer = services::mailer::Init(*a->env);

  // Whatever a server killed while storing an upload left behind.
  services::handler::admin::RemoveUnfinishedUploads(std::string(services::config::kWebDir));
  auto cfg = services::config::Init(*a);
  a->webServer = std::make_unique<platform::http::Server>(std::move(cfg));

  services::router::ApplyRoutes(*a);
  a->webServer->Static("/", std::string(services::config::kWebDir));
  // The chain is walked in registration order and a route or a static file
  // ends the walk, so these two, registered last, are reached only by a request
  // nothing above answered: Cors gives those (a 404, a 405, a preflight OPTIONS)
  // the open CORS headers and answers the preflight; Recover wraps only the
  // chain's end, as every fault thrown earlier already becomes a 500 where the
  // server walks the chain.
  a->webServer->Use(platform::http::Cors(), platform::http::Dispatch::kInline);
  a->webServer->Use(platform::http::Recover(), platform::http::Dispatch::kInline);
  return a;
}

platform::Status App::Run() {
  return webServer->Listen(env->GetAppHost() + ":" + env->GetAppPort());
}

bool App::Shutdown() { return webServer->Shutdown(); }

}  // namespace app
