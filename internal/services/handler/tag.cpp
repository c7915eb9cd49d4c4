/*
 * Serves the list of a tag's published articles, one page at a time, through the page cache. The
 * handler takes the tag and the page number from the request and gives ServeCachedPage an address
 * and a function that builds the page. That function looks the tag up, settles the address the
 * page is stored under, and then reads the articles, fills the template data and renders. A failed
 * step ends the build before Render is reached.
 */
#include "internal/services/handler/tag.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
#include "internal/services/handler/pager.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

// The returned handler holds a reference to app, so app must outlive it.
platform::http::Handler TagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("tag");
    auto n = RequestedPage(c);
    if (!n) return platform::http::NotFound();
    const int64_t number = *n;
    // The builder captures url, number and c by reference, so it may run only while this call
    // lasts. The address here uses the spelling of the request; the builder switches to the stored
    // URL once the tag is known.
    return ServeCachedPage(
        app, c, PageAddress("tag" + std::string(url), number),
        [&](PageBuild& page) -> platform::Status {
          auto tag = ByURLSegment(url, [&](std::string_view segment) {
            return app.GetTagRepository().GetByURL(c.Context(), segment);
          });
          // A missing tag is the not-found page here; the administration's pages end with the
          // no-row error.
          if (!tag.ok()) {
            if (tag.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
            return tag.error();
          }
          // Every spelling the database takes for this tag's URL shares one stored page.
          if (page.StoredAs(PageAddress("tag" + tag->URL, number))) return platform::Ok();
          PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
          const auto& env = app.GetEnvService();
          const int64_t per_page = env.GetArticlesPerPage();
          PLATFORM_ASSIGN_OR_RETURN(auto previews,
                                    app.GetArticleRepository().GetPublishedByTagID(
                                        c.Context(), tag->ID, PageSlice(number, per_page)));
          // One row beyond the page tells that another page follows, with no count query: with
          // per_page 10, 11 rows set has_next and the eleventh is dropped, while 10 rows leave it
          // false.
          const bool has_next = static_cast<int64_t>(previews.size()) > per_page;
          if (has_next) previews.pop_back();
          // A tag without published articles still has its first page, shown empty; a later page
          // without rows is not found.
          if (previews.empty() && number > 1) return platform::http::NotFound();
          PLATFORM_ASSIGN_OR_RETURN(auto articles,
                                    mapper::ConvertArticlePreviewModelsToDTO(previews));

          const std::string description = "статьи с тегом " + tag->Tag;
          interfaces::TemplateData data;
          data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
          data.emplace("headDescription", Value(description));
          data.emplace("headKeywords", Value("программирование, статьи, блог, " + tag->Tag));
          data.emplace("pageTitle", Value("Тег<br>" + tag->Tag));
          data.emplace("tagName", Value(tag->Tag));  // printed escaped in the heading
          // The feed, the pager and the canonical address are built from tag->URL and not from the
          // requested spelling, so they agree with the shared stored page.
          std::string feed = "/tag/";
          AppendUrlPart(feed, tag->URL, true);
          data.emplace("tagFeedURL", Value(feed + "/rss.xml"));
          data.emplace("articles", Value::Records(std::move(articles)));
          AddPager(data, env.GetSiteURL(), TagLink("", tag->URL),
                   {.page = number, .has_next = has_next});
          AddPageMeta(data,
                      {.title = PageTitle(TitleWithSite(tag->Tag, env.GetSiteTitle()), number),
                       .description = description,
                       .canonical = PageAddress(TagLink(env.GetSiteURL(), tag->URL), number)});
          // Render takes data over by move, so every value has to be added before it.
          page.Render(std::move(data), "tag");
          return platform::Ok();
        });
  };
}

}  // namespace services::handler
