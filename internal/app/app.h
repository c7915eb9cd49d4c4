// The service container: builds every shared service once, in a fixed order,
// and hands them out through interfaces::IApp.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/core/result.h"
#include "platform/templates/clock.h"

namespace app {

class App final : public interfaces::IApp {
 public:
  App();
  ~App() override;

  interfaces::IArticleRepository& GetArticleRepository() const override;
  interfaces::IArticleTagRepository& GetArticleTagRepository() const override;
  interfaces::ICache& GetCacheService() const override;
  platform::sql::Pool& GetDBService() const override;
  const interfaces::IEnv& GetEnvService() const override;
  platform::http::Server& GetWebServer() const override;
  const interfaces::IMailer& GetMailerService() const override;
  interfaces::ITagRepository& GetTagRepository() const override;
  interfaces::ITransactor& GetTransactor() const override;
  interfaces::ISiteState& GetSiteStateService() const override;
  interfaces::ISearchRepository& GetSearchRepository() const override;

  // Listens on APP_HOST:APP_PORT over IPv4 (every address when APP_HOST is
  // empty) and serves until the listener fails.
  platform::Status Run();
  // The orderly stop of Run, from any thread (see platform::http::Server::Shutdown).
  bool Shutdown();

 private:
  friend platform::Result<std::unique_ptr<App>> Init(std::span<const std::string_view> args,
                                                     const platform::templates::Clock& clock);

  std::shared_ptr<platform::sql::Pool> db;
  std::unique_ptr<interfaces::IEnv> env;
  std::unique_ptr<interfaces::ICache> cache;
  std::unique_ptr<interfaces::IMailer> mailer;
  std::unique_ptr<interfaces::IArticleRepository> articleRepository;
  std::unique_ptr<interfaces::ITagRepository> tagRepository;
  std::unique_ptr<interfaces::IArticleTagRepository> articleTagRepository;
  std::unique_ptr<interfaces::ITransactor> transactor;
  std::unique_ptr<platform::http::Server> webServer;
  std::unique_ptr<interfaces::ISiteState> siteState;
  std::unique_ptr<interfaces::ISearchRepository> searchRepository;
};

// Builds the container; args are the command-line arguments after the program name. clock
// tells what is published now and when the page cache expires (it must outlive the app).
platform::Result<std::unique_ptr<App>> Init(
    std::span<const std::string_view> args,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

}  // namespace app
