#include "internal/services/handler/feed.h"

#include <algorithm>

#include "internal/dto/feed.h"
#include "internal/helpers/uploads.h"
#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/cached_document.h"
#include "internal/services/handler/links.h"
#include "platform/templates/escape_html.h"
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

// The description of an item whose image is an upload (helpers/uploads.h): the
// picture with its srcset, sizes, width and height, then the preview text, as
// HTML. Other items keep their preview text alone.
std::string Description(const std::string& site, const models::ArticlePreview& p) {
  auto upload = helpers::ParseUploadURL(p.Image.text);
  if (!upload) return p.PreviewText.text;
  using platform::templates::EscapeHtml;
  auto srcsets = helpers::SrcsetsOf(*upload);
  std::string html = "<p><img src=\"";
  EscapeHtml(html, site + p.Image.text);
  html += "\"";
  if (!srcsets.own.empty()) {
    html += " srcset=\"";
    for (size_t i = 0; i < srcsets.own.size(); ++i) {
      if (i != 0) html += ", ";
      EscapeHtml(html, site + srcsets.own[i]);
      html += " " + srcsets.widths[i] + "w";
    }
    html += "\" sizes=\"(min-width: 40rem) 40rem, 100vw\"";
  }
  html += " width=\"" + std::to_string(upload->width) + "\" height=\"" +
          std::to_string(upload->height) + "\" alt=\"";
  EscapeHtml(html, p.Title);
  html += "\"></p>";
  if (!p.PreviewText.text.empty()) {
    html += "<p>";
    EscapeHtml(html, p.PreviewText.text);
    html += "</p>";
  }
  return html;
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
        .Description = XmlText(Description(env.GetSiteURL(), p)),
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
