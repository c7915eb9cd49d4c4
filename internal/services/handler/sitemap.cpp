#include "internal/services/handler/sitemap.h"

#include "internal/dto/feed.h"
#include "internal/helpers/datetime.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/cached_document.h"
#include "internal/services/handler/links.h"
#include "platform/xml/text.h"

namespace services::handler {

namespace {

using platform::value::Value;

platform::Result<Value> BuildSitemap(const interfaces::IApp& app, const platform::Context& ctx) {
  auto previews = app.GetArticleRepository().GetAllPreview(ctx);
  if (!previews.ok()) return previews.error();
  auto tags = app.GetTagRepository().GetAllUsed(ctx);
  if (!tags.ok()) return tags.error();

  const std::string site = platform::xml::XmlText(app.GetEnvService().GetSiteURL());
  std::vector<dto::SitemapURLDTO> urls;
  urls.reserve(1 + previews->size() + tags->size());
  urls.push_back({.Loc = site + "/", .LastMod = ""});
  for (const auto& p : *previews) {
    auto t = helpers::ParseDateTime(helpers::LastChangeTime(p.PublishTime, p.UpdatedTime.text));
    if (!t.ok()) return t.error();
    urls.push_back({.Loc = ArticleLink(site, p.URL), .LastMod = helpers::FormatDateForm(*t)});
  }
  for (const auto& tag : *tags) urls.push_back({.Loc = TagLink(site, tag.URL), .LastMod = ""});

  interfaces::TemplateData data;
  data.emplace("urls", Value::Records(std::move(urls)));
  return Value(std::move(data));
}

}  // namespace

platform::http::Handler SitemapHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = kSitemapKey,
                               .template_name = "xml/sitemap",
                               .content_type = kSitemapContentType,
                               .build = BuildSitemap});
}

}  // namespace services::handler
