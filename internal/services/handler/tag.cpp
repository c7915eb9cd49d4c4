#include "internal/services/handler/tag.h"

#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

platform::http::Handler TagHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("tag");
    return ServeCachedPage(
        app, c, "tag" + std::string(url), [&](PageBuild& page) -> platform::Status {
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
          if (page.StoredAs("tag" + tag->URL)) return platform::Ok();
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
          std::string feed = "/tag/";
          AppendUrlPart(feed, tag->URL, true);
          data.emplace("tagFeedURL", Value(feed + "/rss.xml"));
          data.emplace("articles", Value::Records(std::move(articles).value()));
          AddPageMeta(data, {.title = TitleWithSite(tag->Tag, env.GetSiteTitle()),
                             .description = description,
                             .canonical = TagLink(env.GetSiteURL(), tag->URL)});
          page.Render(std::move(data), "tag");
          return platform::Ok();
        });
  };
}

}  // namespace services::handler
