#include "internal/services/handler/article.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/by_url_segment.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

platform::Result<interfaces::TemplateData> ArticlePageData(const interfaces::IApp& app,
                                                           const platform::Context& ctx,
                                                           const models::Article& article) {
  auto view = mapper::ConvertArticleModelToDTO(article);
  if (!view.ok()) return view.error();

  auto tags = app.GetTagRepository().GetAllUsed(ctx);
  if (!tags.ok()) return tags.error();
  auto sidebar_tags = mapper::ConvertTagModelsToDTO(*tags);

  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  if (previews->size() > maxArticlesCount) previews->resize(maxArticlesCount);
  auto sidebar_articles = mapper::ConvertArticlePreviewModelsToDTO(*previews);
  if (!sidebar_articles.ok()) return sidebar_articles.error();

  interfaces::TemplateData data;
  data.emplace("headTitle", Value::TextRef("Тальмирон"));
  data.emplace("headDescription", Value(view->MetaDescription));
  data.emplace("headKeywords", Value(view->MetaKeywords));
  data.emplace("pageTitle", Value("Статья<br>" + view->Title));
  data.emplace("article", Value::Record(std::move(view).value()));
  data.emplace("sidebarArticles", Value::Records(std::move(sidebar_articles).value()));
  data.emplace("sidebarTags", Value::Records(std::move(sidebar_tags)));
  return data;
}

platform::http::Handler ArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("article");
    std::string key = "article" + std::string(url);
    auto& cache = app.GetCacheService();
    std::optional<Value> page = cache.Get(key);
    if (!page) {
      // Building the page reads the database: not on an I/O thread.
      if (!c.MayBlock()) return c.Offload();
      auto article = ByURLSegment(url, [&](std::string_view segment) {
        return app.GetArticleRepository().GetByURL(c.Context(), segment);
      });
      if (!article.ok()) {
        if (article.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
        return article.error();
      }
      if (!article->IsActive) return platform::http::NotFound();
      auto data = ArticlePageData(app, c.Context(), *article);
      if (!data.ok()) return data.error();
      page = Value(std::move(data).value());
      cache.Set(key, *page);
    }
    return c.Render("article", page->map(), "_layout");
  };
}

}  // namespace services::handler
