/*
 * Serves the paged list of published articles through the page cache. The outer handler turns the
 * request into a page number and a cache key; the builder it hands to ServeCachedPage reads the
 * articles, fills the template data and renders "index". A failed step returns its status before
 * anything is rendered.
 */
#include "internal/services/handler/main_page.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/page_meta.h"
#include "internal/services/handler/pager.h"
#include "internal/services/handler/structured_data.h"
#include "platform/http/middleware.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler MainPageHandler(const interfaces::IApp& app) {
  // Holds app by reference, so app must outlive the returned handler.
  return [&app](platform::http::Ctx& c) -> platform::Status {
    auto n = RequestedPage(c);
    if (!n) return platform::http::NotFound();
    const int64_t number = *n;
    std::string key = PageAddress(kMainPageKey, number);
    // The builder captures number by reference and must not run after this call has returned.
    return ServeCachedPage(app, c, key, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      const auto& env = app.GetEnvService();
      const int64_t per_page = env.GetArticlesPerPage();
      PLATFORM_ASSIGN_OR_RETURN(auto previews, app.GetArticleRepository().GetPublished(
                                                   c.Context(), PageSlice(number, per_page)));
      // A row beyond per_page only signals a next page: with per_page 10, 11 rows set has_next and
      // the last is dropped, leaving 10.
      const bool has_next = static_cast<int64_t>(previews.size()) > per_page;
      if (has_next) previews.pop_back();
      // An empty first page still renders, as a site without articles needs one; an empty later
      // page is not found.
      if (previews.empty() && number > 1) return platform::http::NotFound();
      PLATFORM_ASSIGN_OR_RETURN(auto articles, mapper::ConvertArticlePreviewModelsToDTO(previews));
      interfaces::TemplateData data;
      data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
      data.emplace("headDescription", Value::TextRef(env.GetSiteDescription()));
      data.emplace("headKeywords", Value::TextRef(env.GetSiteKeywords()));
      data.emplace("pageTitle", Value::TextRef("Список статей"));
      data.emplace("articles", Value::Records(std::move(articles)));
      if (number == 1)
        data.emplace("structuredData", SiteStructuredData(env.GetSiteTitle(), env.GetSiteURL(),
                                                          env.GetSiteDescription()));
      AddPager(data, env.GetSiteURL(), "/", {.page = number, .has_next = has_next});
      AddPageMeta(data, {.title = PageTitle(env.GetSiteTitle(), number),
                         .description = env.GetSiteDescription(),
                         .canonical = env.GetSiteURL() + PageAddress("/", number)});
      page.Render(std::move(data), "index");
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
