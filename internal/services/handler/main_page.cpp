#include "internal/services/handler/main_page.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/page_meta.h"
#include "internal/services/handler/structured_data.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler MainPageHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, kMainPageKey, [&](PageBuild& page) -> platform::Status {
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
      data.emplace("structuredData", SiteStructuredData(env.GetSiteTitle(), env.GetSiteURL(),
                                                        env.GetSiteDescription()));
      AddPageMeta(data, {.title = env.GetSiteTitle(),
                         .description = env.GetSiteDescription(),
                         .canonical = env.GetSiteURL() + "/"});
      page.Render(std::move(data), "index");
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
