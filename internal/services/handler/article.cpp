#include "internal/services/handler/article.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/cached_page.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

namespace {

// The sidebar is the same on every article page: its two lists are read once per
// cache fill and shared by the pages built until the next flush.
platform::Result<Value> SidebarLists(const interfaces::IApp& app, const platform::Context& ctx) {
  auto& cache = app.GetCacheService();
  if (auto lists = cache.Get(kSidebarKey)) return *lists;

  auto tags = app.GetTagRepository().GetAllUsed(ctx);
  if (!tags.ok()) return tags.error();
  auto sidebar_tags = mapper::ConvertTagModelsToDTO(*tags);

  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  if (previews->size() > maxArticlesCount) previews->resize(maxArticlesCount);
  auto sidebar_articles = mapper::ConvertArticlePreviewModelsToDTO(*previews);
  if (!sidebar_articles.ok()) return sidebar_articles.error();

  size_t cost = 256 * (sidebar_tags.size() + sidebar_articles->size());
  platform::value::Map lists;
  lists.emplace("articles", Value::Records(std::move(sidebar_articles).value()));
  lists.emplace("tags", Value::Records(std::move(sidebar_tags)));
  Value value(std::move(lists));
  cache.Set(kSidebarKey, value, cost);
  return value;
}

}  // namespace

platform::http::Handler ArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("article");
    return ServeCachedPage(app, c, "article" + std::string(url),
                           [&](PageBuild& page) -> platform::Status {
                             auto article = app.GetArticleRepository().GetByURL(c.Context(), url);
                             if (!article.ok()) {
                               if (article.error().Is(platform::sql::ErrNoRows()))
                                 return platform::http::NotFound();
                               return article.error();
                             }
                             if (!article->IsActive) return platform::http::NotFound();
                             // Every spelling the database takes for this article's URL shares one
                             // stored page.
                             if (page.StoredAs("article" + article->URL)) return platform::Ok();
                             auto view = mapper::ConvertArticleModelToDTO(*article);
                             if (!view.ok()) return view.error();

                             auto sidebar = SidebarLists(app, c.Context());
                             if (!sidebar.ok()) return sidebar.error();

                             interfaces::TemplateData data;
                             data.emplace("headTitle", Value::TextRef("Тальмирон"));
                             data.emplace("headDescription", Value(view->MetaDescription));
                             data.emplace("headKeywords", Value(view->MetaKeywords));
                             data.emplace("pageTitle", Value("Статья<br>" + view->Title));
                             data.emplace("article", Value::Record(std::move(view).value()));
                             data.emplace("sidebarArticles", sidebar->map().at("articles"));
                             data.emplace("sidebarTags", sidebar->map().at("tags"));
                             page.Render(std::move(data), "article");
                             return platform::Ok();
                           });
  };
}

}  // namespace services::handler
