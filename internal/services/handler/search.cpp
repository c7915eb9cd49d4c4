/*
 * Answers searches from the page cache when it can and from the repository when it must.
 * SearchHandler parses the query and page number, looks up the key PageKey makes of them, and only
 * on a miss asks the SearchLimit shared by all requests, makes sure it may block, and builds the
 * page once per key. BuildResults turns hits into template values with HitValue and PageLinks on
 * top of FormData, which by itself gives the page with the form alone.
 */
#include "internal/services/handler/search.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "internal/helpers/datetime.h"
#include "internal/interfaces/template_data.h"
#include "internal/services/handler/cached_document.h"
#include "internal/services/handler/cached_page.h"
#include "internal/services/handler/page_meta.h"
#include "internal/services/handler/search_limit.h"
#include "platform/core/parse_int.h"
#include "platform/http/middleware.h"
#include "platform/search/query.h"
#include "platform/search/snippet.h"

namespace services::handler {
namespace {

using platform::Status;
using platform::search::Query;
using platform::value::List;
using platform::value::Map;
using platform::value::Value;

// Page links shown on each side of the current page.
constexpr int64_t kPageLinksAround = 3;

// The page number of ?page=: 1 when absent, nothing when it is not a number from 1.
std::optional<int64_t> PageNumber(const platform::http::Ctx& c) {
  std::string raw = c.FormValue("page");
  if (raw.empty()) return 1;
  auto n = platform::ParseInt(raw);
  // 0, -1 and 1000001 all give nothing, which the handler answers with not found. The upper bound
  // also keeps the offset in BuildResults small: at most 999,999 * 20 = 19,999,980.
  if (!n.ok() || *n < 1 || *n > 1'000'000) return std::nullopt;
  return *n;
}

// The number comes first and is digits only, so free text cannot make two searches share a key:
// page 2 of "a" is "search 2 a", page 1 of "2 a" is "search 1 2 a".
std::string PageKey(const Query& q, int64_t page) {
  return "search " + std::to_string(page) + " " + q.text;
}

// Writes the complete 429 response itself and returns Ok, so the handler can pass the result
// straight on.
Status TooManySearches(platform::http::Ctx& c, int64_t retry_after) {
  c.Set("Retry-After", std::to_string(retry_after));
  c.SetStatus(429);
  c.SetContentType("text/plain; charset=utf-8");
  c.SetBody("Слишком много поисковых запросов. Повторите через " + std::to_string(retry_after) +
            " с.");
  return platform::Ok();
}

// A publish time that does not parse fails the hit and, through BuildResults, the whole page.
platform::Result<Value> HitValue(const interfaces::SearchHit& hit,
                                 const std::set<std::string>& terms) {
  PLATFORM_ASSIGN_OR_RETURN(auto time, helpers::ParseDateTime(hit.PublishTime));
  List tags, snippet;
  for (const auto& t : hit.Tags)
    tags.emplace_back(Map{{"URL", Value(t.URL)}, {"Tag", Value(t.Tag)}});
  for (auto& part : platform::search::MakeSnippet(hit.Body, terms))
    snippet.emplace_back(Map{{"Text", Value(std::move(part.text))}, {"Mark", Value(part.marked)}});
  return Value(Map{{"URL", Value(hit.URL)},
                   {"Title", Value(hit.Title)},
                   {"Date", Value(helpers::FormatDateStr(time))},
                   {"Tags", Value(std::move(tags))},
                   {"Snippet", Value(std::move(snippet))}});
}

// The numbers of the pages linked around the current one.
List PageLinks(int64_t page, int64_t pages) {
  List links;
  // The range is clipped at both ends: page 5 of 10 links 2 to 8, page 1 of 2 links 1 and 2.
  for (int64_t n = std::max<int64_t>(1, page - kPageLinksAround);
       n <= std::min(pages, page + kPageLinksAround); ++n)
    links.emplace_back(Map{{"Number", Value(n)}, {"Current", Value(n == page)}});
  return links;
}

// The data every search page has: the head and the query in the field.
interfaces::TemplateData FormData(const interfaces::IEnv& env, const Query& q) {
  interfaces::TemplateData data;
  data.emplace("headTitle", Value::TextRef(env.GetSiteTitle()));
  data.emplace("headDescription", Value::TextRef(env.GetSiteDescription()));
  data.emplace("searchQuery", Value(q.text));
  std::string title = q.text.empty() ? "Поиск" : "Поиск: " + q.text;
  data.emplace("metaTitle", Value(TitleWithSite(title, env.GetSiteTitle())));
  return data;
}

// Reads one page of results and hands the page over; past the last page, not found.
Status BuildResults(const interfaces::IApp& app, platform::http::Ctx& c, PageBuild& build,
                    const Query& q, int64_t page) {
  PLATFORM_ASSIGN_OR_RETURN(
      auto found,
      app.GetSearchRepository().Find(c.Context(), platform::search::BooleanQuery(q),
                                     kSearchResultsPerPage, (page - 1) * kSearchResultsPerPage));
  // An empty first page is a valid answer, a search that found nothing; an empty later page means
  // the number is past the end.
  if (found.Hits.empty() && page > 1) return platform::http::NotFound();
  const auto terms = platform::search::WantedTerms(q);
  List results;
  for (const auto& hit : found.Hits) {
    PLATFORM_ASSIGN_OR_RETURN(auto v, HitValue(hit, terms));
    results.push_back(std::move(v));
  }
  // Rounds up: 25 hits give (25 + 19) / 20 = 2 pages, 20 give 1 and none give 0.
  const int64_t pages = (found.Total + kSearchResultsPerPage - 1) / kSearchResultsPerPage;
  auto data = FormData(app.GetEnvService(), q);
  // Set here and not in FormData, so the page with the form alone carries neither this key nor
  // "searched".
  data.emplace("noindex", Value(true));
  data.emplace("searched", Value(true));
  data.emplace("total", Value(found.Total));
  data.emplace("results", Value(std::move(results)));
  // The place of this page's first hit among all hits: 21 on page 2.
  data.emplace("first", Value((page - 1) * kSearchResultsPerPage + 1));
  if (pages > 1) {
    data.emplace("pageLinks", Value(PageLinks(page, pages)));
    if (page > 1) data.emplace("prevPage", Value(page - 1));
    if (page < pages) data.emplace("nextPage", Value(page + 1));
  }
  build.Render(std::move(data), "search");
  return platform::Ok();
}

platform::Result<Value> BuildOpenSearch(const interfaces::IApp& app, const platform::Context&) {
  const auto& env = app.GetEnvService();
  interfaces::TemplateData data;
  data.emplace("siteTitle", Value::TextRef(env.GetSiteTitle()));
  data.emplace("siteURL", Value::TextRef(env.GetSiteURL()));
  return Value(std::move(data));
}

}  // namespace

// The limiter is made once with the handler and held by shared_ptr, so copies of the handler share
// one set of counts. The application is captured by reference and must outlive the handler.
platform::http::Handler SearchHandler(const interfaces::IApp& app) {
  auto limit = std::make_shared<SearchLimit>(app.GetEnvService().GetSearchMaxPerMinute());
  return [&app, limit](platform::http::Ctx& c) -> Status {
    const Query q = platform::search::ParseQuery(c.FormValue("q"));
    const auto page = PageNumber(c);
    if (!page) return platform::http::NotFound();
    const std::string key = PageKey(q, *page);
    auto& cache = app.GetCacheService();
    cache.ExpireDue();
    if (auto stored = cache.GetPage(key)) {
      // The caching headers are set only after SendPage has succeeded, so an error returned from
      // it leaves before they are added.
      PLATFORM_TRY(SendPage(c, cache, *stored));
      SetPageCaching(c, app.GetEnvService().GetPageCacheSeconds());
      return platform::Ok();
    }
    // Only a search reads the database and counts; the form alone is rendered without it.
    const bool searching = !q.parts.empty();
    // The form has a single page, so ?page=2 without a query is not found.
    if (!searching && *page > 1) return platform::http::NotFound();
    const std::string client = searching ? c.ClientAddress() : std::string();
    if (searching) {
      // Asked after the cache lookup, so a stored page still goes to a client that is held off.
      // The question itself adds nothing to the count.
      if (int64_t wait = limit->RetryAfter(client); wait > 0) return TooManySearches(c, wait);
    }
    // Has to return before the count below, or a search could be charged twice when the handler
    // runs again after the offload.
    if (!c.MayBlock()) return c.Offload();
    // Counted before BuildOnce, so a request that ends up waiting for another's build of the same
    // key counts too.
    if (searching) limit->Count(client);
    // As ServeCachedPage builds: one build per key at a time, stored only in its generation.
    PLATFORM_ASSIGN_OR_RETURN(
        auto made, cache.BuildOnce(key, kBuildWait,
                                   [&](uint64_t generation) -> interfaces::ICache::PageOutcome {
                                     PageBuild build(c, cache, key, generation);
                                     if (searching) {
                                       PLATFORM_TRY(NoteSchedule(app, c.Context(), generation));
                                       PLATFORM_TRY(BuildResults(app, c, build, q, *page));
                                     } else {
                                       build.Render(FormData(app.GetEnvService(), q), "search");
                                     }
                                     return build.Finish();
                                   }));
    PLATFORM_TRY(SendPage(c, cache, *made));
    SetPageCaching(c, app.GetEnvService().GetPageCacheSeconds());
    return platform::Ok();
  };
}

platform::http::Handler OpenSearchHandler(const interfaces::IApp& app) {
  return DocumentHandler(app, {.cache_key = "opensearch.xml",
                               .template_name = "xml/opensearch",
                               .content_type = "application/opensearchdescription+xml",
                               .build = BuildOpenSearch});
}

}  // namespace services::handler
