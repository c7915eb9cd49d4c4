#include "internal/services/handler/feed.h"

#include <algorithm>

#include "internal/dto/feed.h"
#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/cached_document.h"
#include "internal/services/handler/links.h"
#include "platform/xml/text.h"

namespace services::handler {

namespace {

using platform::value::Value;
using platform::xml::XmlText;

platform::Result<dto::FeedItemDTO> Item(const interfaces::IApp& app, const platform::Context& ctx,
                                        const std::string& site, const models::ArticlePreview& p) {
  auto t = helpers::ParseDateTime(p.PublishTime);
  if (!t.ok()) return t.error();
  auto tags = app.GetTagRepository().GetByArticleID(ctx, p.ID);
  if (!tags.ok()) return tags.error();
  std::sort(tags->begin(), tags->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
  dto::FeedItemDTO item{
      .Title = XmlText(p.Title),
      .Link = ArticleLink(site, p.URL),
      .PubDate = helpers::FormatRFC822(helpers::InServerZone(*t)),
      .Description = XmlText(p.PreviewText.text),
      .Categories = {},
  };
  for (const auto& tag : *tags) item.Categories.push_back(XmlText(tag.Tag));
  return item;
}

platform::Result<Value> BuildFeed(const interfaces::IApp& app, const platform::Context& ctx) {
  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  if (previews->size() > kFeedItems) previews->resize(kFeedItems);
  const auto& env = app.GetEnvService();
  const std::string site = XmlText(env.GetSiteURL());
  std::vector<dto::FeedItemDTO> items;
  items.reserve(previews->size());
  for (const auto& p : *previews) {
    auto item = Item(app, ctx, site, p);
    if (!item.ok()) return item.error();
    items.push_back(std::move(item).value());
  }
  interfaces::TemplateData data;
  data.emplace("title", Value(XmlText(env.GetSiteTitle())));
  data.emplace("link", Value(site + "/"));
  data.emplace("description", Value(XmlText(env.GetSiteDescription())));
  data.emplace("feedURL", Value(site + "/rss.xml"));
  data.emplace("lastBuildDate", Value(helpers::FormatRFC822(helpers::ServerNow())));
  data.emplace("items", Value::Records(std::move(items)));
  return Value(std::move(data));
}

}  // namespace

platform::http::Handler FeedHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kFeedKey,
                               .template_name = "xml/rss",
                               .content_type = kFeedContentType,
                               .build = BuildFeed});
}

}  // namespace services::handler
