#include "internal/services/handler/main_page.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/page_meta.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler MainPageHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    auto& cache = app.GetCacheService();
    std::optional<Value> page = cache.Get(kMainPageKey);
    if (!page) {
      // Building the page reads the database: not on an I/O thread.
      if (!c.MayBlock()) return c.Offload();
      auto previews = app.GetArticleRepository().GetAllPreview(c.Context());
      if (!previews.ok()) return previews.error();
      auto articles = mapper::ConvertArticlePreviewModelsToDTO(*previews);
      if (!articles.ok()) return articles.error();
      const auto& env = app.GetEnvService();
      interfaces::TemplateData data;
      data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
      data.emplace("headDescription", Value::TextRef(env.GetSiteDescription()));
      data.emplace("headKeywords", Value::TextRef(env.GetSiteKeywords()));
      data.emplace("pageTitle", Value::TextRef("Список статей"));
      data.emplace("articles", Value::Records(std::move(articles).value()));
      AddPageMeta(data, {.title = env.GetSiteTitle(),
                         .description = env.GetSiteDescription(),
                         .canonical = env.GetSiteURL() + "/"});
      page = Value(std::move(data));
      cache.Set(kMainPageKey, *page);
    }
    return c.Render("index", page->map(), "_layout");
  };
}

}  // namespace services::handler
