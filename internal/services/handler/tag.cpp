#include "internal/services/handler/tag.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler TagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("tag");
    std::string key = "tag" + std::string(url);
    auto& cache = app.GetCacheService();
    std::optional<Value> page = cache.Get(key);
    if (!page) {
      // Building the page reads the database: not on an I/O thread.
      if (!c.MayBlock()) return c.Offload();
      auto tag = ByURLSegment(url, [&](std::string_view segment) {
        return app.GetTagRepository().GetByURL(c.Context(), segment);
      });
      // A missing tag is the not-found page here; the administration's pages end with the
      // no-row error.
      if (!tag.ok()) {
        if (tag.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
        return tag.error();
      }
      auto previews = app.GetArticleRepository().GetPreviewByTagID(c.Context(), tag->ID);
      if (!previews.ok()) return previews.error();
      auto articles = mapper::ConvertArticlePreviewModelsToDTO(*previews);
      if (!articles.ok()) return articles.error();

      const auto& env = app.GetEnvService();
      const std::string description = "статьи с тегом " + tag->Tag;
      interfaces::TemplateData data;
      data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
      data.emplace("headDescription", Value(description));
      data.emplace("headKeywords", Value("программирование, статьи, блог, " + tag->Tag));
      data.emplace("pageTitle", Value("Тег<br>" + tag->Tag));
      data.emplace("tagName", Value(tag->Tag));  // printed escaped in the heading
      data.emplace("articles", Value::Records(std::move(articles).value()));
      AddPageMeta(data, {.title = TitleWithSite(tag->Tag, env.GetSiteTitle()),
                         .description = description,
                         .canonical = TagLink(env.GetSiteURL(), tag->URL)});
      page = Value(std::move(data));
      cache.Set(key, *page);
    }
    return c.Render("tag", page->map(), "_layout");
  };
}

}  // namespace services::handler
