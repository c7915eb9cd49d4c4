#include "internal/services/router/router.h"

#include "internal/services/config/config.h"
#include "internal/services/handler/admin/article.h"
#include "internal/services/handler/admin/article_list.h"
#include "internal/services/handler/admin/image.h"
#include "internal/services/handler/admin/images.h"
#include "internal/services/handler/admin/preview.h"
#include "internal/services/handler/admin/tag.h"
#include "internal/services/handler/archive.h"
#include "internal/services/handler/article.h"
#include "internal/services/handler/feed.h"
#include "internal/services/handler/healthz.h"
#include "internal/services/handler/main_page.h"
#include "internal/services/handler/robots.h"
#include "internal/services/handler/search.h"
#include "internal/services/handler/sitemap.h"
#include "internal/services/handler/tag.h"
#include "internal/services/router/admin_guard.h"
#include "internal/services/router/cross_site.h"
#include "internal/services/router/metrics.h"
#include "platform/http/middleware.h"
#include "platform/http/server.h"

namespace services::router {

void ApplyRoutes(const interfaces::IApp& app) {
  auto& server = app.GetWebServer();
  // An uploaded image's name is new for every upload and never reused, so its
  // bytes never change: any cache may keep it for a year without asking again.
  server.Use("/img/uploads/", [](platform::http::Ctx& c) -> platform::Status {
    PLATFORM_TRY(c.Next());
    const bool below = c.MatchPath().starts_with("/img/uploads/");
    if (below && (c.StatusCode() == 200 || c.StatusCode() == 304))
      c.Set("Cache-Control", "public, max-age=31536000, immutable");
    return platform::Ok();
  });
  // A public page served from the cache never blocks; a miss moves to a worker.
  using platform::http::Dispatch;
  server.Get("/", handler::MainPageHandler(app), Dispatch::kInline);
  server.Get("/tag/:tag", handler::TagHandler(app), Dispatch::kInline);
  server.Get("/article/:article", handler::ArticleHandler(app), Dispatch::kInline);
  server.Get("/rss.xml", handler::FeedHandler(app), Dispatch::kInline);
  server.Get("/atom.xml", handler::AtomFeedHandler(app), Dispatch::kInline);
  server.Get("/feed.json", handler::JsonFeedHandler(app), Dispatch::kInline);
  server.Get("/tag/:tag/rss.xml", handler::TagFeedHandler(app), Dispatch::kInline);
  server.Get("/sitemap.xml", handler::SitemapHandler(app), Dispatch::kInline);
  server.Get("/archive", handler::ArchiveHandler(app), Dispatch::kInline);
  server.Get("/archive/:year/:month", handler::ArchiveMonthHandler(app), Dispatch::kInline);
  server.Get("/robots.txt", handler::RobotsHandler(app), Dispatch::kInline);
  server.Get("/search", handler::SearchHandler(app), Dispatch::kInline);
  server.Get("/opensearch.xml", handler::OpenSearchHandler(app), Dispatch::kInline);
  server.Get("/healthz", handler::HealthHandler(app), Dispatch::kInline);
  // The files of a sitemap index; other paths and methods go on down the chain.
  server.Use("/sitemap-", handler::SitemapPartHandler(app));

  const auto& env = app.GetEnvService();
  if (env.GetAdminUser().empty() || env.GetAdminPassword().empty()) return;

  // Both decide from the head alone, so a body is read only for a request that
  // has passed them.
  server.Guard("/admin", AdminGuard(env));
  server.Guard("/admin", CrossSiteGuard());
  auto& admin = server.Group("/admin");
  // The administration's forms: an article's text with its fields, at most.
  const platform::http::BodyLimit form{4 * 1024 * 1024};
  admin.Get("/metrics", MetricsHandler(app.GetCacheService()));
  admin.Get("/", handler::admin::ArticleListHandler(app));
  admin.All("/article/add", handler::admin::AddArticleHandler(app), form);
  admin.All("/article/edit/:id<int>", handler::admin::EditArticleHandler(app), form);
  admin.All("/article/delete/:id<int>", handler::admin::DeleteArticleHandler(app), form);
  admin.Post("/article/preview", handler::admin::PreviewArticleHandler(app), form);
  admin.Post("/image", handler::admin::ImageUploadHandler(std::string(config::kWebDir)),
             platform::http::BodyLimit{handler::admin::kUploadBodyLimit});
  admin.Get("/article/preview/:id<int>", handler::admin::StoredPreviewHandler(app));
  admin.Get("/images", handler::admin::ImagesHandler(app, std::string(config::kWebDir)));
  admin.Post("/images/delete",
             handler::admin::DeleteImageHandler(app, std::string(config::kWebDir)), form);
  admin.Get("/tag", handler::admin::TagHandler(app));
  admin.All("/tag/add", handler::admin::AddTagHandler(app), form);
  admin.All("/tag/edit/:id<int>", handler::admin::EditTagHandler(app), form);
  admin.All("/tag/delete/:id<int>", handler::admin::DeleteTagHandler(app), form);
}

}  // namespace services::router
