#include "internal/services/handler/sitemap.h"

#include "internal/dto/feed.h"
#include "internal/helpers/datetime.h"
#include "internal/helpers/zoned_time.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/archive.h"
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
    auto t = helpers::ParseDateTime(p.PublishTime);
    if (!t.ok()) return t.error();
    urls.push_back({.Loc = ArticleLink(site, p.URL), .LastMod = helpers::FormatDateForm(*t)});
  }
  for (const auto& tag : *tags) urls.push_back({.Loc = TagLink(site, tag.URL), .LastMod = ""});
  // The archive and its months lead to every article too.
  auto months = app.GetArticleRepository().GetArchiveMonths(
      ctx, helpers::FormatStoredTime(helpers::ServerNow()));
  if (!months.ok()) return months.error();
  urls.push_back({.Loc = site + "/archive", .LastMod = ""});
  for (const auto& m : *months)
    urls.push_back(
        {.Loc = site + ArchiveMonthPath(static_cast<int>(m.Year), static_cast<int>(m.Month)),
         .LastMod = ""});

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
