#include "internal/services/handler/sitemap.h"

#include <algorithm>
#include <span>

#include "internal/dto/feed.h"
#include "internal/helpers/datetime.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/archive.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/links.h"
#include "platform/http/middleware.h"
#include "platform/xml/text.h"

namespace services::handler {

namespace {

using platform::value::Value;

// The absolute addresses of the pages besides the main page and the articles: the used
// tags, the archive and its months.
platform::Result<std::vector<std::string>> OtherPages(const interfaces::IApp& app,
                                                      const platform::Context& ctx) {
  const std::string site = platform::xml::XmlText(app.GetEnvService().GetSiteURL());
  PLATFORM_ASSIGN_OR_RETURN(auto tags, app.GetTagRepository().GetAllUsed(ctx));
  auto months = app.GetArticleRepository().GetArchiveMonths(ctx);
  if (!months.ok()) return months.error();
  std::vector<std::string> pages;
  pages.reserve(tags.size() + 1 + months->size());
  for (const auto& tag : tags) pages.push_back(TagLink(site, tag.URL));
  pages.push_back(site + "/archive");
  for (const auto& m : *months)
    pages.push_back(site + ArchiveMonthPath(static_cast<int>(m.Year), static_cast<int>(m.Month)));
  return pages;
}

// The addresses of the sitemap in order: the main page, the published articles, the
// other pages; and how many files they take.
struct Shape {
  int64_t articles = 0;
  std::vector<std::string> others;
  int64_t total = 0;
  int64_t files = 1;  // 1: /sitemap.xml lists them all, no index
};

platform::Result<Shape> ReadShape(const interfaces::IApp& app, const platform::Context& ctx,
                                  size_t per_file) {
  Shape s;
  PLATFORM_ASSIGN_OR_RETURN(auto articles, app.GetArticleRepository().CountPublished(ctx));
  auto others = OtherPages(app, ctx);
  if (!others.ok()) return others.error();
  s.articles = articles;
  s.others = std::move(others).value();
  s.total = 1 + s.articles + static_cast<int64_t>(s.others.size());
  const auto per = static_cast<int64_t>(per_file);
  s.files = s.total <= per ? 1 : (s.total + per - 1) / per;
  return s;
}

// The sitemap of the main page (when with_main), the articles and the other pages given.
platform::Result<Value> URLSetOf(const interfaces::IApp& app, bool with_main,
                                 const std::vector<models::ArticleAddress>& articles,
                                 std::span<const std::string> others) {
  const std::string site = platform::xml::XmlText(app.GetEnvService().GetSiteURL());
  std::vector<dto::SitemapURLDTO> urls;
  urls.reserve(1 + articles.size() + others.size());
  if (with_main) urls.push_back({.Loc = site + "/", .LastMod = ""});
  for (const auto& p : articles) {
    PLATFORM_ASSIGN_OR_RETURN(
        auto t, helpers::ParseDateTime(helpers::LastChangeTime(p.PublishTime, p.UpdatedTime.text)));
    urls.push_back({.Loc = ArticleLink(site, p.URL), .LastMod = helpers::FormatDateForm(t)});
  }
  for (const auto& page : others) urls.push_back({.Loc = page, .LastMod = ""});
  interfaces::TemplateData data;
  data.emplace("urls", Value::Records(std::move(urls)));
  return Value(std::move(data));
}

// The addresses from `first` to before `end` of the shape's list.
platform::Result<Value> URLSet(const interfaces::IApp& app, const platform::Context& ctx,
                               const Shape& shape, int64_t first, int64_t end) {
  std::vector<models::ArticleAddress> articles;
  const int64_t from = std::max<int64_t>(first, 1) - 1;
  const int64_t to = std::min(end, 1 + shape.articles) - 1;
  if (to > from) {
    auto read =
        app.GetArticleRepository().GetPublishedAddresses(ctx, {.offset = from, .limit = to - from});
    if (!read.ok()) return read.error();
    articles = std::move(read).value();
  }
  const auto others_from = static_cast<size_t>(std::max<int64_t>(first - 1 - shape.articles, 0));
  const auto others_to = static_cast<size_t>(std::max<int64_t>(end - 1 - shape.articles, 0));
  return URLSetOf(app, first == 0, articles,
                  std::span(shape.others).subspan(others_from, others_to - others_from));
}

Value Index(const interfaces::IApp& app, const Shape& shape) {
  const std::string site = platform::xml::XmlText(app.GetEnvService().GetSiteURL());
  platform::value::List files;
  for (int64_t i = 1; i <= shape.files; ++i)
    files.emplace_back(site + "/sitemap-" + std::to_string(i) + ".xml");
  interfaces::TemplateData data;
  data.emplace("sitemaps", Value(std::move(files)));
  return Value(std::move(data));
}

// N of "sitemap-N.xml", N from 1 without leading zeros; 0 for any other name.
int64_t PartNumber(std::string_view file) {
  constexpr std::string_view kPrefix = "sitemap-", kSuffix = ".xml";
  if (!file.starts_with(kPrefix) || !file.ends_with(kSuffix)) return 0;
  std::string_view digits =
      file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return 0;
  int64_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
    n = n * 10 + (ch - '0');
  }
  return n;
}

void RenderSitemap(PageBuild& page, Value data) {
  page.Render(std::move(data).map(), "xml/sitemap", "", std::string(kSitemapContentType));
}

}  // namespace

platform::http::Handler SitemapHandler(const interfaces::IApp& app, size_t per_file) {
  return [&app, per_file](platform::http::Ctx& c) -> platform::Status {
    return ServeCachedPage(app, c, kSitemapKey, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      // Most blogs fit in one file: read it, and count only when it does not fit.
      PLATFORM_ASSIGN_OR_RETURN(auto others, OtherPages(app, c.Context()));
      auto articles = app.GetArticleRepository().GetPublishedAddresses(
          c.Context(), {.offset = 0, .limit = static_cast<int64_t>(per_file)});
      if (!articles.ok()) return articles.error();
      if (1 + articles->size() + others.size() <= per_file) {
        auto data = URLSetOf(app, true, *articles, others);
        if (!data.ok()) return data.error();
        RenderSitemap(page, std::move(data).value());
        return platform::Ok();
      }
      auto shape = ReadShape(app, c.Context(), per_file);
      if (!shape.ok()) return shape.error();
      RenderSitemap(page, Index(app, *shape));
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
    if (n == 0) return c.Next();
    const std::string key = "sitemap-" + std::to_string(n) + ".xml";
    return ServeCachedPage(app, c, key, [&](PageBuild& page) -> platform::Status {
      PLATFORM_TRY(NoteSchedule(app, c.Context(), page.generation()));
      PLATFORM_ASSIGN_OR_RETURN(auto shape, ReadShape(app, c.Context(), per_file));
      if (shape.files == 1 || n > shape.files) return platform::http::NotFound();
      const auto per = static_cast<int64_t>(per_file);
      auto data = URLSet(app, c.Context(), shape, (n - 1) * per, std::min(n * per, shape.total));
      if (!data.ok()) return data.error();
      RenderSitemap(page, std::move(data).value());
      return platform::Ok();
    });
  };
}

}  // namespace services::handler
