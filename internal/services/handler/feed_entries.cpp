#include "internal/services/handler/feed_entries.h"

#include <algorithm>

#include "internal/helpers/uploads.h"
#include "internal/helpers/zoned_time.h"
#include "internal/services/handler/links.h"
#include "platform/core/ascii.h"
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
std::string Description(const std::string& site, const models::Article& a) {
  auto upload = helpers::ParseUploadURL(a.Image.text);
  if (!upload) return a.PreviewText.text;
  using platform::templates::EscapeHtml;
  auto srcsets = helpers::SrcsetsOf(*upload);
  std::string html = "<p><img src=\"";
  EscapeHtml(html, site + a.Image.text);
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
  EscapeHtml(html, a.Title);
  html += "\"></p>";
  if (!a.PreviewText.text.empty()) {
    html += "<p>";
    EscapeHtml(html, a.PreviewText.text);
    html += "</p>";
  }
  return html;
}

platform::Result<dto::FeedItemDTO> Item(const models::Article& a, const ArticleTags& tags,
                                        const std::string& site) {
  PLATFORM_ASSIGN_OR_RETURN(auto t, helpers::ParseDateTime(a.PublishTime));
  PLATFORM_ASSIGN_OR_RETURN(auto changed, helpers::ParseDateTime(helpers::LastChangeTime(
                                              a.PublishTime, a.UpdatedTime.text)));
  const helpers::ZonedTime published = helpers::InServerZone(t);
  std::string image = XmlText(ImageLink(site, a.Image.text));
  std::string image_type(ImageType(image));
  return dto::FeedItemDTO{
      .Title = XmlText(a.Title),
      .Link = ArticleLink(site, a.URL),
      .PubDate = helpers::FormatRFC822(published),
      .Description = XmlText(Description(site, a)),
      .Categories = Categories(tags, a.ID),
      .Content = XmlText(a.Text),
      .Published = helpers::FormatISO8601(published),
      .Updated = helpers::FormatISO8601(helpers::InServerZone(changed)),
      .Image = std::move(image),
      .ImageType = std::move(image_type),
  };
}

}  // namespace

std::string_view ImageType(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  const std::string ext = platform::ascii::ToLower(path.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "avif") return "image/avif";
  return "";
}

platform::Result<FeedData> ReadFeed(const interfaces::IApp& app, const platform::Context& ctx,
                                    const FeedTag& tag, std::string_view self_path) {
  const helpers::ZonedTime now = helpers::ServerNow();
  PLATFORM_ASSIGN_OR_RETURN(auto articles,
                            app.GetArticleRepository().GetNewest(ctx, kFeedItems, tag.ID));
  std::vector<int64_t> ids;
  for (const auto& a : articles) ids.push_back(a.ID);
  PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetByArticleIDs(ctx, ids));

  const auto& env = app.GetEnvService();
  const std::string site = XmlText(env.GetSiteURL());
  FeedData feed{
      .title = XmlText(env.GetSiteTitle()),
      .description = XmlText(env.GetSiteDescription()),
      .home = site + "/",
      .self = site + std::string(self_path),
      .updated = {},
      .built = helpers::FormatRFC822(now),
      .items = {},
  };
  if (tag.ID > 0) {
    feed.title = XmlText(env.GetSiteTitle() + ": " + tag.Name);
    feed.description = XmlText("статьи с тегом " + tag.Name);
    feed.home = TagLink(site, tag.URL);
  }
  feed.items.reserve(articles.size());
  for (const auto& a : articles) {
    PLATFORM_ASSIGN_OR_RETURN(auto item, Item(a, tags, site));
    feed.items.push_back(std::move(item));
  }
  feed.updated = feed.items.empty() ? helpers::FormatISO8601(now) : feed.items.front().Updated;
  return feed;
}

interfaces::TemplateData FeedTemplateData(FeedData feed) {
  interfaces::TemplateData data;
  data.emplace("title", Value(std::move(feed.title)));
  data.emplace("link", Value(std::move(feed.home)));
  data.emplace("description", Value(std::move(feed.description)));
  data.emplace("feedURL", Value(std::move(feed.self)));
  data.emplace("lastBuildDate", Value(std::move(feed.built)));
  data.emplace("updated", Value(std::move(feed.updated)));
  data.emplace("items", Value::Records(std::move(feed.items)));
  return data;
}

}  // namespace services::handler
