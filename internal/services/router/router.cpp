#include "internal/services/router/router.h"

#include "internal/services/config/config.h"
#include "internal/services/handler/admin/article.h"
#include "internal/services/handler/admin/image.h"
#include "internal/services/handler/admin/images.h"
#include "internal/services/handler/admin/preview.h"
#include "internal/services/handler/admin/tag.h"
#include "internal/services/handler/article.h"
#include "internal/services/handler/feed.h"
#include "internal/services/handler/healthz.h"
#include "internal/services/handler/main_page.h"
#include "internal/services/handler/robots.h"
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
  // A public page served from the cache never blocks; a miss moves to a worker.
  using platform::http::Dispatch;
  server.Get("/", handler::MainPageHandler(app), Dispatch::kInline);
  server.Get("/tag/:tag", handler::TagHandler(app), Dispatch::kInline);
  server.Get("/article/:article", handler::ArticleHandler(app), Dispatch::kInline);
  server.Get("/rss.xml", handler::FeedHandler(app), Dispatch::kInline);
  server.Get("/sitemap.xml", handler::SitemapHandler(app), Dispatch::kInline);
  server.Get("/robots.txt", handler::RobotsHandler(app), Dispatch::kInline);
  server.Get("/healthz", handler::HealthHandler(app));

  const auto& env = app.GetEnvService();
  if (env.GetAdminUser().empty() || env.GetAdminPassword().empty()) return;

  auto& admin = server.Group("/admin", AdminGuard(env));
  admin.Use(CrossSiteGuard());
  admin.Get("/metrics", MetricsHandler(app.GetCacheService()));
  admin.Get("/", handler::admin::ArticleHandler(app));
  admin.All("/article/add", handler::admin::AddArticleHandler(app));
  admin.All("/article/edit/:id<int>", handler::admin::EditArticleHandler(app));
  admin.All("/article/delete/:id<int>", handler::admin::DeleteArticleHandler(app));
  admin.Post("/article/preview", handler::admin::PreviewArticleHandler(app));
  admin.Get("/article/preview/:id<int>", handler::admin::StoredPreviewHandler(app));
  admin.Post("/image", handler::admin::ImageUploadHandler(std::string(config::kWebDir)));
  admin.Get("/images", handler::admin::ImagesHandler(app, std::string(config::kWebDir)));
  admin.Post("/images/delete",
             handler::admin::DeleteImageHandler(app, std::string(config::kWebDir)));
  admin.Get("/tag", handler::admin::TagHandler(app));
  admin.All("/tag/add", handler::admin::AddTagHandler(app));
  admin.All("/tag/edit/:id<int>", handler::admin::EditTagHandler(app));
  admin.All("/tag/delete/:id<int>", handler::admin::DeleteTagHandler(app));
}

}  // namespace services::router
