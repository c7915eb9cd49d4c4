#include "internal/services/handler/article.h"

#include <algorithm>

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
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

  auto own_tags = app.GetTagRepository().GetByArticleID(ctx, article.ID);
  if (!own_tags.ok()) return own_tags.error();
  // In the sidebar's order, a tag linked twice shown once.
  std::sort(own_tags->begin(), own_tags->end(),
            [](const auto& a, const auto& b) { return a.ID < b.ID; });
  own_tags->erase(std::unique(own_tags->begin(), own_tags->end()), own_tags->end());

  const auto& env = app.GetEnvService();
  PageMeta meta{
      .title = TitleWithSite(view->Title, env.GetSiteTitle()),
      .description =
          !view->MetaDescription.empty() ? view->MetaDescription : article.PreviewText.text,
      .canonical = ArticleLink(env.GetSiteURL(), article.URL),
      .type = "article",
      .image = ImageLink(env.GetSiteURL(), view->Image),
  };
  if (auto t = helpers::ParseDateTime(article.PublishTime); t.ok())
    meta.published = helpers::FormatISO8601(helpers::InServerZone(*t));

  interfaces::TemplateData data;
  data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
  data.emplace("headDescription", Value(view->MetaDescription));
  data.emplace("headKeywords", Value(view->MetaKeywords));
  data.emplace("pageTitle", Value("Статья<br>" + view->Title));
  data.emplace("article", Value::Record(std::move(view).value()));
  data.emplace("sidebarArticles", Value::Records(std::move(sidebar_articles).value()));
  data.emplace("sidebarTags", Value::Records(std::move(sidebar_tags)));
  data.emplace("articleTags", Value::Records(mapper::ConvertTagModelsToDTO(*own_tags)));
  AddPageMeta(data, std::move(meta));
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
      // A missing article is the not-found page here; the administration's delete page ends
      // with the no-row error.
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
