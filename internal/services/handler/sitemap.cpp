/*
 * Builds the sitemap as one file when everything fits and otherwise as an index of numbered files.
 * Both handlers read OtherPages and then ReadLayout inside their cached build, so they decide by
 * the same rule: SitemapHandler answers with OneFile or Index, SitemapPartHandler with Part, or
 * with not found while one file is enough. Index and Part must agree on the numbering: file 1 has
 * the main page and the other pages, file b + 2 the articles of id block b.
 */
#include "internal/services/handler/sitemap.h"

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>

#include "internal/dto/feed.h"
#include "internal/helpers/datetime.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/archive.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "platform/core/parse_int.h"
#include "platform/http/middleware.h"
#include "platform/xml/text.h"

namespace services::handler {

namespace {

using platform::value::Value;

// Escaped for XML before it becomes part of an address, so the builders below can append paths to
// it.
std::string Site(const interfaces::IApp& app) {
  return platform::xml::XmlText(app.GetEnvService().GetSiteURL());
}

// The absolute addresses of the pages besides the main page and the articles: the used
// tags, the archive and its months.
platform::Result<std::vector<std::string>> OtherPages(const interfaces::IApp& app,
                                                      const platform::Context& ctx) {
  const std::string site = Site(app);
  PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAllUsed(ctx));
  PLATFORM_ASSIGN_OR_RETURN(auto months, app.GetArticleRepository().GetArchiveMonths(ctx));
  std::vector<std::string> pages;
  pages.reserve(tags.size() + 1 + months.size());
  for (const auto& tag : tags) pages.push_back(TagLink(site, tag.URL));
  pages.push_back(site + "/archive");
  for (const auto& m : months)
    pages.push_back(site + ArchiveMonthPath(static_cast<int>(m.Year), static_cast<int>(m.Month)));
  return pages;
}

// How the sitemap is laid out: the blocks of ids with published articles, and whether it
// is one file (counted only when every published id is in the first block).
struct Layout {
  std::vector<int64_t> blocks;
  bool one_file = false;
};

platform::Result<Layout> ReadLayout(const interfaces::IApp& app, const platform::Context& ctx,
                                    size_t per_file, size_t others) {
  const auto per = static_cast<int64_t>(per_file);
  Layout l;
  PLATFORM_ASSIGN_OR_RETURN(l.blocks, app.GetArticleRepository().GetPublishedIDBlocks(ctx, per));
  // More than one block, or a single one that is not block 0, settles for the index without
  // counting. With no blocks the count still runs, since the other pages alone may or may not fit.
  if (l.blocks.size() > 1 || (l.blocks.size() == 1 && l.blocks.front() != 0)) return l;
  PLATFORM_ASSIGN_OR_RETURN(auto articles, app.GetArticleRepository().CountPublished(ctx, per));
  // The 1 is the main page. With per_file 10, 5 articles and 4 other pages just fit (1 + 5 + 4 =
  // 10); one more page means the index.
  l.one_file = 1 + articles + static_cast<int64_t>(others) <= per;
  return l;
}

// The sitemap of the main page (when with_main), the articles and the other pages given.
platform::Result<Value> URLSet(const interfaces::IApp& app, bool with_main,
                               const std::vector<models::ArticleAddress>& articles,
                               std::span<const std::string> others) {
  const std::string site = Site(app);
  std::vector<dto::SitemapURLDTO> urls;
  urls.reserve(1 + articles.size() + others.size());
  if (with_main) urls.push_back({.Loc = site + "/", .LastMod = ""});
  for (const auto& p : articles) {
    // The stored time is checked, and its first ten characters are its date.
    const std::string_view changed = helpers::LastChangeTime(p.PublishTime, p.UpdatedTime.text);
    // Only the error matters and the parsed value is dropped: one malformed time fails the whole
    // file.
    PLATFORM_TRY(helpers::ParseDateTime(changed));
    urls.push_back(
        {.Loc = ArticleLink(site, p.URL), .LastMod = std::string(changed.substr(0, 10))});
  }
  for (const auto& page : others) urls.push_back({.Loc = page, .LastMod = ""});
  interfaces::TemplateData data;
  data.emplace("urls", Value::Records(std::move(urls)));
  return Value(std::move(data));
}

// The whole sitemap in one file, the articles newest first.
platform::Result<Value> OneFile(const interfaces::IApp& app, const platform::Context& ctx,
                                size_t per_file, const std::vector<std::string>& others) {
  // The id range takes in every article, and per_file as the limit cuts none off, because
  // ReadLayout has counted fewer than that.
  PLATFORM_ASSIGN_OR_RETURN(auto articles, app.GetArticleRepository().GetPublishedAddresses(
                                               ctx, 1, std::numeric_limits<int64_t>::max(),
                                               static_cast<int64_t>(per_file)));
  std::sort(articles.begin(), articles.end(), [](const auto& a, const auto& b) {
    // The URL decides between equal publish times, so the order does not vary from build to build.
    return std::tie(a.PublishTime, a.URL) > std::tie(b.PublishTime, b.URL);
  });
  return URLSet(app, true, articles, others);
}

// The index: the file of the other pages, then one file per block of ids with a published
// article.
Value Index(const interfaces::IApp& app, const std::vector<int64_t>& blocks) {
  const std::string site = Site(app);
  platform::value::List files;
  files.reserve(1 + blocks.size());
  files.emplace_back(site + "/sitemap-1.xml");
  // Block 0 is sitemap-2.xml and block 3 is sitemap-5.xml. Blocks without published articles leave
  // gaps in the numbers, so an article stays in the file its id gives it.
  for (int64_t b : blocks) files.emplace_back(site + "/sitemap-" + std::to_string(b + 2) + ".xml");
  interfaces::TemplateData data;
  data.emplace("sitemaps", Value(std::move(files)));
  return Value(std::move(data));
}

// File n of the index; not found for a number it does not list.
platform::Result<Value> Part(const interfaces::IApp& app, const platform::Context& ctx,
                             size_t per_file, int64_t n, std::vector<std::string> others) {
  if (n == 1) return URLSet(app, true, {}, others);
  const auto per = static_cast<int64_t>(per_file);
  // Keeps the products below from overflowing: (n - 1) * per is the largest of them, so bounding
  // it covers the lower end too. per_file must not be 0, as this divides by it.
  if (n - 1 > std::numeric_limits<int64_t>::max() / per) return platform::http::NotFound();
  // With per_file 1000, file 3 covers the ids from (3 - 2) * 1000 + 1 = 1001 to (3 - 1) * 1000 =
  // 2000.
  PLATFORM_ASSIGN_OR_RETURN(auto articles, app.GetArticleRepository().GetPublishedAddresses(
                                               ctx, (n - 2) * per + 1, (n - 1) * per, per));
  if (articles.empty()) return platform::http::NotFound();
  return URLSet(app, false, articles, {});
}

// N of "sitemap-N.xml", N from 1 without leading zeros; 0 for any other name.
int64_t PartNumber(std::string_view file) {
  constexpr std::string_view kPrefix = "sitemap-", kSuffix = ".xml";
  // The prefix has no dot, so the two cannot overlap and the length worked out below does not drop
  // under zero; "sitemap-.xml" leaves no digits.
  if (!file.starts_with(kPrefix) || !file.ends_with(kSuffix)) return 0;
  std::string_view digits =
      file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size());
  // Refusing leading zeros gives each file a single name, so "sitemap-02.xml" is not a second
  // address for file 2, and it leaves 0 free to mean no match.
  if (digits.empty() || digits[0] == '0') return 0;
  auto n = platform::ParseUnsigned(digits, 999'999'999);
  return n.ok() ? static_cast<int64_t>(*n) : 0;
}

// The index and the files of addresses share one template, which gets either a "sitemaps" or a
// "urls" list.
void RenderSitemap(PageBuild& page, Value data) {
  page.Render(std::move(data).map(), "xml/sitemap", "", std::string(kSitemapContentType));
}

}  // namespace

// Needs the same per_file as SitemapPartHandler; with different values the index would list files
// that cover other id ranges or do not exist.
platform::http::Handler SitemapHandler(const interfaces::IApp& app, size_t per_file) {
  return [&app, per_file](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, kSitemapKey, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      PLATFORM_ASSIGN_OR_RETURN(auto others, OtherPages(app, c.Context()));
      PLATFORM_ASSIGN_OR_RETURN(auto layout, ReadLayout(app, c.Context(), per_file, others.size()));
      if (!layout.one_file) {
        RenderSitemap(page, Index(app, layout.blocks));
        return platform::Ok();
      }
      PLATFORM_ASSIGN_OR_RETURN(auto data, OneFile(app, c.Context(), per_file, others));
      RenderSitemap(page, std::move(data));
      return platform::Ok();
    });
  };
}

platform::http::Handler SitemapPartHandler(const interfaces::IApp& app, size_t per_file) {
  return [&app, per_file](platform::http::Ctx& c) -> platform::Status {
    std::string_view path = c.Path();
    const int64_t n = c.Method() == "GET" || c.Method() == "HEAD"
                          ? PartNumber(path.substr(path.find_first_not_of('/')))
                          : 0;
    // Works as a link in the handler chain: other methods and other names go on to the next
    // handler.
    if (n == 0) return c.Next();
    const std::string key = "sitemap-" + std::to_string(n) + ".xml";
    return ServeCachedPage(app, c, key, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      PLATFORM_ASSIGN_OR_RETURN(auto others, OtherPages(app, c.Context()));
      PLATFORM_ASSIGN_OR_RETURN(auto layout, ReadLayout(app, c.Context(), per_file, others.size()));
      // The numbered files exist only while the index is in use, so the same pages are not listed
      // at two addresses.
      if (layout.one_file) return platform::http::NotFound();
      PLATFORM_ASSIGN_OR_RETURN(auto data, Part(app, c.Context(), per_file, n, std::move(others)));
      RenderSitemap(page, std::move(data));
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
