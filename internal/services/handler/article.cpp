#include "internal/services/handler/article.h"

#include <algorithm>

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

platform::Result<Value> ReadSidebarLists(const interfaces::IApp& app,
                                         const platform::Context& ctx) {
  auto tags = app.GetTagRepository().GetAllUsed(ctx);
  if (!tags.ok()) return tags.error();
  auto sidebar_tags = mapper::ConvertTagModelsToDTO(*tags);

  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  if (previews->size() > maxArticlesCount) previews->resize(maxArticlesCount);
  auto sidebar_articles = mapper::ConvertArticlePreviewModelsToDTO(*previews);
  if (!sidebar_articles.ok()) return sidebar_articles.error();

  platform::value::Map lists;
  lists.emplace("articles", Value::Records(std::move(sidebar_articles).value()));
  lists.emplace("tags", Value::Records(std::move(sidebar_tags)));
  return Value(std::move(lists));
}

namespace {

// The sidebar is the same on every article page: its two lists are read once per
// cache fill and shared by the pages built until the next flush.
platform::Result<Value> SharedSidebarLists(const interfaces::IApp& app,
                                           const platform::Context& ctx) {
  auto& cache = app.GetCacheService();
  if (auto lists = cache.Get(kSidebarKey)) return *lists;
  auto lists = ReadSidebarLists(app, ctx);
  if (!lists.ok()) return lists.error();
  size_t cost =
      256 * (lists->map().at("articles").list().size() + lists->map().at("tags").list().size());
  cache.Set(kSidebarKey, *lists, cost);
  return lists;
}

}  // namespace

platform::Result<interfaces::TemplateData> ArticlePageData(const interfaces::IApp& app,
                                                           const models::Article& article,
                                                           std::vector<models::Tag> own_tags,
                                                           const Value& sidebar) {
  auto view = mapper::ConvertArticleModelToDTO(article);
  if (!view.ok()) return view.error();

  // In the sidebar's order, a tag linked twice shown once.
  std::sort(own_tags.begin(), own_tags.end(),
            [](const auto& a, const auto& b) { return a.ID < b.ID; });
  own_tags.erase(std::unique(own_tags.begin(), own_tags.end()), own_tags.end());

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
  data.emplace("sidebarArticles", sidebar.map().at("articles"));
  data.emplace("sidebarTags", sidebar.map().at("tags"));
  data.emplace("articleTags", Value::Records(mapper::ConvertTagModelsToDTO(own_tags)));
  AddPageMeta(data, std::move(meta));
  return data;
}

platform::http::Handler ArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("article");
    return ServeCachedPage(
        app, c, "article" + std::string(url), [&](PageBuild& page) -> platform::Status {
          auto article = ByURLSegment(url, [&](std::string_view segment) {
            return app.GetArticleRepository().GetByURL(c.Context(), segment);
          });
          // A missing article is the not-found page here; the administration's
          // delete page ends with the no-row error.
          if (!article.ok()) {
            if (article.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
            return article.error();
          }
          if (!article->IsActive) return platform::http::NotFound();
          // Every spelling the database takes for this article's URL shares one
          // stored page.
          if (page.StoredAs("article" + article->URL)) return platform::Ok();
          auto sidebar = SharedSidebarLists(app, c.Context());
          if (!sidebar.ok()) return sidebar.error();
          auto tags = app.GetTagRepository().GetByArticleID(c.Context(), article->ID);
          if (!tags.ok()) return tags.error();
          auto data = ArticlePageData(app, *article, std::move(tags).value(), *sidebar);
          if (!data.ok()) return data.error();
          page.Render(std::move(data).value(), "article");
          return platform::Ok();
        });
  };
}

}  // namespace services::handler
