/*
 * Builds the public article page and the parts of it that previews share. ArticleHandler finds the
 * published article, stops if its page is already stored under the article's own URL, and
 * otherwise joins the sidebar, ArticlePageData and the surrounding articles into one render.
 * Sidebar lists come from the database through ReadSidebarLists, or through SharedSidebarLists,
 * which puts the cache in front of it. ArticlePageData works only from what it is given, so a
 * caller can pass an article that was never stored.
 */
#include "internal/services/handler/article.h"

#include <algorithm>

#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/mapper/article.h"
#include "internal/mapper/tag.h"
#include "internal/services/handler/article_ways.h"
#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "internal/services/handler/page_meta.h"
#include "internal/services/handler/structured_data.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

using platform::value::Value;

// Either query failing, or a preview failing to convert, fails the whole call, so a caller never
// gets a map with just one of the two lists.
platform::Result<Value> ReadSidebarLists(const interfaces::IApp& app,
                                         const platform::Context& ctx) {
  PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAllUsed(ctx));
  auto sidebar_tags = mapper::ConvertTagModelsToDTO(tags);

  PLATFORM_ASSIGN_OR_RETURN(
      auto previews, app.GetArticleRepository().GetPublished(
                         ctx, {.offset = 0, .limit = static_cast<int64_t>(maxArticlesCount)}));
  PLATFORM_ASSIGN_OR_RETURN(auto sidebar_articles,
                            mapper::ConvertArticlePreviewModelsToDTO(previews));

  platform::value::Map lists;
  lists.emplace("articles", Value::Records(std::move(sidebar_articles)));
  lists.emplace("tags", Value::Records(std::move(sidebar_tags)));
  return Value(std::move(lists));
}

namespace {

// The sidebar is the same on every article page: its two lists are read once per
// cache fill and shared by the pages built until the next flush.
platform::Result<Value> SharedSidebarLists(const interfaces::IApp& app,
                                           const platform::Context& ctx, uint64_t generation) {
  auto& cache = app.GetCacheService();
  // A hit returns without touching the database; on a miss the lists are read and stored below,
  // and a failed read stores nothing.
  if (auto lists = cache.Get(kSidebarKey)) return *lists;
  PLATFORM_ASSIGN_OR_RETURN(auto lists, ReadSidebarLists(app, ctx));
  // The cost grows with the number of entries and not their real size: 3 articles and 10 tags
  // count as 13 * 256 = 3328.
  size_t cost =
      256 * (lists.map().at("articles").list().size() + lists.map().at("tags").list().size());
  // The generation is the one of the page being built, so the lists are stored under the same
  // generation as that page.
  cache.Set(kSidebarKey, lists, cost, generation);
  return lists;
}

}  // namespace

platform::Result<interfaces::TemplateData> ArticlePageData(const interfaces::IApp& app,
                                                           const models::Article& article,
                                                           std::vector<models::Tag> own_tags,
                                                           const Value& sidebar) {
  PLATFORM_ASSIGN_OR_RETURN(auto view, mapper::ConvertArticleModelToDTO(article));

  // In the sidebar's order, a tag linked twice shown once.
  std::sort(own_tags.begin(), own_tags.end(),
            [](const auto& a, const auto& b) { return a.ID < b.ID; });
  // std::unique removes only adjacent equals, so the sort by ID must come first: IDs 5, 2, 5
  // become 2, 5, 5 and then 2, 5.
  own_tags.erase(std::unique(own_tags.begin(), own_tags.end()), own_tags.end());

  const auto& env = app.GetEnvService();
  // Built while view is still whole, since view is moved into the data further down. An empty meta
  // description falls back to the preview text here, and the structured data takes over the same
  // choice.
  PageMeta meta{
      .title = TitleWithSite(view.Title, env.GetSiteTitle()),
      .description =
          !view.MetaDescription.empty() ? view.MetaDescription : article.PreviewText.text,
      .canonical = ArticleLink(env.GetSiteURL(), article.URL),
      .type = "article",
      .image = ImageLink(env.GetSiteURL(), view.Image),
  };
  // A publish time that cannot be parsed leaves published empty instead of failing the page.
  if (auto t = helpers::ParseDateTime(article.PublishTime); t.ok())
    meta.published = helpers::FormatISO8601(helpers::InServerZone(*t));

  interfaces::TemplateData data;
  data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
  data.emplace("headDescription", Value(view.MetaDescription));
  data.emplace("headKeywords", Value(view.MetaKeywords));
  data.emplace("pageTitle", Value("Статья<br>" + view.Title));
  // Moves view away, so everything that reads it has to stand above this line.
  data.emplace("article", Value::Record(std::move(view)));
  data.emplace("sidebarArticles", sidebar.map().at("articles"));
  data.emplace("sidebarTags", sidebar.map().at("tags"));
  data.emplace("articleTags", Value::Records(mapper::ConvertTagModelsToDTO(own_tags)));
  // Copies from meta what the page metadata and the structured data must agree on: address, times,
  // image and description.
  ArticleFacts facts{.headline = article.Title,
                     .url = meta.canonical,
                     .published = meta.published,
                     .modified = {},
                     .image = meta.image,
                     .description = meta.description,
                     .keywords = {},
                     .site_title = env.GetSiteTitle(),
                     .site_url = env.GetSiteURL()};
  // The update time may be absent; then, or when it cannot be parsed, modified stays empty.
  if (article.UpdatedTime.valid) {
    if (auto t = helpers::ParseDateTime(article.UpdatedTime.text); t.ok())
      facts.modified = helpers::FormatISO8601(helpers::InServerZone(*t));
  }
  // Runs after duplicates were removed, so a tag linked twice gives one keyword.
  for (const auto& t : own_tags) facts.keywords.push_back(t.Tag);
  data.emplace("structuredData", ArticleStructuredData(facts));
  // Comes last because it moves meta, which the facts above are filled from.
  AddPageMeta(data, std::move(meta));
  return data;
}

platform::http::Handler ArticleHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("article");
    return ServeCachedPage(
        app, c, "article" + std::string(url), [&](PageBuild& page) -> platform::Status {
          // The article, its tags and the articles around it in one statement; drafts and
          // scheduled articles are not found.
          auto found = ByURLSegment(url, [&](std::string_view segment) {
            // Queries with the segment ByURLSegment supplies, which need not be spelled like the
            // url in the request.
            return app.GetArticleRepository().GetPublishedPage(c.Context(), segment,
                                                               kRelatedArticles);
          });
          // A missing article is the not-found page here; the administration's delete page
          // ends with the no-row error.
          if (!found.ok()) {
            // Other errors are passed on unchanged, so a failing database does not look like a
            // missing article.
            if (found.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
            return found.error();
          }
          // A reference into found, so found must stay alive and its article unmoved; only its
          // tags are moved out below.
          const models::Article& article = found->article;
          // Every spelling the database takes for this article's URL shares one stored page.
          if (page.StoredAs("article" + article.URL)) return platform::Ok();
          PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
          PLATFORM_ASSIGN_OR_RETURN(auto sidebar,
                                    SharedSidebarLists(app, c.Context(), page.generation()));
          PLATFORM_ASSIGN_OR_RETURN(auto data,
                                    ArticlePageData(app, article, std::move(found->tags), sidebar));
          PLATFORM_TRY(AddArticleWays(found->around, data));
          page.Render(std::move(data), "article");
          return platform::Ok();
        });
  };
}

}  // namespace services::handler
