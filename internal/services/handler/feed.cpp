#include "internal/services/handler/feed.h"

#include <boost/json.hpp>

#include "internal/services/handler/by_url_segment.h"
#include "internal/services/handler/cached_document.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/feed_entries.h"
#include "internal/services/handler/links.h"
#include "platform/http/middleware.h"
#include "platform/sql/errors.h"

namespace services::handler {

namespace {

using platform::value::Value;

platform::Result<Value> BuildRss(const interfaces::IApp& app, const platform::Context& ctx) {
  PLATFORM_ASSIGN_OR_RETURN(auto feed, ReadFeed(app, ctx, {}, "/rss.xml"));
  return Value(FeedTemplateData(std::move(feed)));
}

platform::Result<Value> BuildAtom(const interfaces::IApp& app, const platform::Context& ctx) {
  PLATFORM_ASSIGN_OR_RETURN(auto feed, ReadFeed(app, ctx, {}, "/atom.xml"));
  return Value(FeedTemplateData(std::move(feed)));
}

// JSON Feed 1.1 (https://www.jsonfeed.org/version/1.1/): its texts are the
// articles' own; the XML-safe forms differ from them only in characters that
// no text of the blog should hold.
std::string JsonFeed(const FeedData& feed) {
  boost::json::array items;
  for (const auto& item : feed.items) {
    boost::json::object o{{"id", item.Link},
                          {"url", item.Link},
                          {"title", item.Title},
                          {"content_html", item.Content},
                          {"date_published", item.Published},
                          {"date_modified", item.Updated}};
    if (!item.Description.empty()) o["summary"] = item.Description;
    if (!item.Image.empty()) o["image"] = item.Image;
    if (!item.Categories.empty()) {
      boost::json::array tags;
      for (const auto& t : item.Categories) tags.emplace_back(t);
      o["tags"] = std::move(tags);
    }
    items.emplace_back(std::move(o));
  }
  boost::json::object doc{{"version", "https://jsonfeed.org/version/1.1"},
                          {"title", feed.title},
                          {"home_page_url", feed.home},
                          {"feed_url", feed.self},
                          {"description", feed.description},
                          {"language", "ru"},
                          {"items", std::move(items)}};
  return boost::json::serialize(doc);
}

platform::Result<Value> BuildJson(const interfaces::IApp& app, const platform::Context& ctx) {
  PLATFORM_ASSIGN_OR_RETURN(auto feed, ReadFeed(app, ctx, {}, "/feed.json"));
  interfaces::TemplateData data;
  data.emplace("json", Value(JsonFeed(feed)));
  return Value(std::move(data));
}

}  // namespace

platform::http::Handler FeedHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kFeedKey,
                               .template_name = "xml/rss",
                               .content_type = kFeedContentType,
                               .build = BuildRss,
                               .lists_articles = true});
}

platform::http::Handler AtomFeedHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kAtomKey,
                               .template_name = "xml/atom",
                               .content_type = kAtomContentType,
                               .build = BuildAtom,
                               .lists_articles = true});
}

platform::http::Handler JsonFeedHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kJsonFeedKey,
                               .template_name = "json/feed",
                               .content_type = kJsonFeedContentType,
                               .build = BuildJson,
                               .lists_articles = true});
}

platform::http::Handler TagFeedHandler(const interfaces::IApp& app) {
  return [&app](platform::http::Ctx& c) -> platform::Status {
    std::string_view url = c.Params("tag");
    return ServeCachedPage(
        app, c, "feed/tag/" + std::string(url), [&](PageBuild& page) -> platform::Status {
          auto tag = ByURLSegment(url, [&](std::string_view segment) {
            return app.GetTagRepository().GetByURL(c.Context(), segment);
          });
          if (!tag.ok()) {
            if (tag.error().Is(platform::sql::ErrNoRows())) return platform::http::NotFound();
            return tag.error();
          }
          if (page.StoredAs("feed/tag/" + tag->URL)) return platform::Ok();
          PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
          std::string self = "/tag/";
          AppendUrlPart(self, tag->URL, true);
          self += "/rss.xml";
          PLATFORM_ASSIGN_OR_RETURN(
              auto feed, ReadFeed(app, c.Context(), {tag->ID, tag->Tag, tag->URL}, self));
          page.Render(FeedTemplateData(std::move(feed)), "xml/rss", "",
                      std::string(kFeedContentType));
          return platform::Ok();
        });
  };
}

}  // namespace services::handler
