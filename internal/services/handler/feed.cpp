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

using ArticleTags = std::vector<std::pair<int64_t, models::Tag>>;

// The names of the article's tags among tags, which are ordered by article.
std::vector<std::string> Categories(const ArticleTags& tags, int64_t article_id) {
  auto [first, last] =
      std::equal_range(tags.begin(), tags.end(), ArticleTags::value_type{article_id, {}},
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto it = first; it != last; ++it) names.push_back(XmlText(it->second.Tag));
  return names;
}

platform::Result<Value> BuildFeed(const interfaces::IApp& app, const platform::Context& ctx) {
  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  if (previews->size() > kFeedItems) previews->resize(kFeedItems);
  std::vector<int64_t> ids;
  for (const auto& p : *previews) ids.push_back(p.ID);
  auto tags = app.GetTagRepository().GetByArticleIDs(ctx, ids);
  if (!tags.ok()) return tags.error();

  const auto& env = app.GetEnvService();
  const std::string site = XmlText(env.GetSiteURL());
  std::vector<dto::FeedItemDTO> items;
  items.reserve(previews->size());
  for (const auto& p : *previews) {
    auto t = helpers::ParseDateTime(p.PublishTime);
    if (!t.ok()) return t.error();
    auto changed =
        helpers::ParseDateTime(helpers::LastChangeTime(p.PublishTime, p.UpdatedTime.text));
    if (!changed.ok()) return changed.error();
    dto::FeedItemDTO item{
        .Title = XmlText(p.Title),
        .Link = ArticleLink(site, p.URL),
        .PubDate = helpers::FormatRFC822(helpers::InServerZone(*t)),
        .Updated = helpers::FormatISO8601(helpers::InServerZone(*changed)),
        .Description = XmlText(p.PreviewText.text),
        .Categories = Categories(*tags, p.ID),
    };
    items.push_back(std::move(item));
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
