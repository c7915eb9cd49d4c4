/*
 * Builds the schema.org values of the article page and the main page as nested maps and lists.
 * Each builder works from its arguments alone and returns one complete value under the shared
 * context. An article gives two nodes in one @graph, the posting and its breadcrumbs, while the
 * main page gives a single node that carries the search action.
 */
#include "internal/services/handler/structured_data.h"

#include <utility>

namespace services::handler {

namespace {

using platform::value::List;
using platform::value::Map;
using platform::value::Value;

constexpr std::string_view kContext = "https://schema.org";

Value Text(std::string_view s) { return Value(std::string(s)); }

Value Crumb(int position, std::string_view name, std::string_view url) {
  return Value(Map{{"@type", Text("ListItem")},
                   {"position", Value(position)},
                   {"name", Text(name)},
                   {"item", Text(url)}});
}

}  // namespace

Value ArticleStructuredData(const ArticleFacts& f) {
  Map posting{{"@type", Text("BlogPosting")},
              {"headline", Text(f.headline)},
              {"url", Text(f.url)},
              {"mainEntityOfPage", Text(f.url)},
              {"inLanguage", Text("ru")},
              {"publisher", Value(Map{{"@type", Text("Organization")},
                                      {"name", Text(f.site_title)},
                                      {"url", Text(f.site_url + "/")}})}};
  // Both dates hang on the publication time: with published empty, a filled modified is left out
  // as well.
  if (!f.published.empty()) {
    posting.emplace("datePublished", Text(f.published));
    posting.emplace("dateModified", Text(f.modified.empty() ? f.published : f.modified));
  }
  if (!f.image.empty()) posting.emplace("image", Text(f.image));
  if (!f.description.empty()) posting.emplace("description", Text(f.description));
  if (!f.keywords.empty()) {
    std::string joined;
    // The separator goes in once joined holds text, so the tags "go" and "sql" give "go, sql" with
    // no comma at either end.
    for (const auto& k : f.keywords) joined += (joined.empty() ? "" : ", ") + k;
    posting.emplace("keywords", Text(joined));
  }
  // Positions count from 1, the main page first and the article last.
  List crumbs{Crumb(1, f.site_title, f.site_url + "/"), Crumb(2, f.headline, f.url)};
  Map breadcrumbs{{"@type", Text("BreadcrumbList")}, {"itemListElement", Value(std::move(crumbs))}};
  return Value(
      Map{{"@context", Text(kContext)},
          {"@graph", Value(List{Value(std::move(posting)), Value(std::move(breadcrumbs))})}});
}

Value SiteStructuredData(std::string_view site_title, std::string_view site_url,
                         std::string_view description) {
  // The slash is added here, so site_url has to come without one; the page address and the search
  // template both build on home.
  const std::string home = std::string(site_url) + "/";
  // The name in the braces of urlTemplate and the name in query-input must stay the same, since
  // that is how the typed words find their place in the address.
  Map search{{"@type", Text("SearchAction")},
             {"target", Value(Map{{"@type", Text("EntryPoint")},
                                  {"urlTemplate", Text(home + "search?q={search_term_string}")}})},
             {"query-input", Text("required name=search_term_string")}};
  return Value(Map{{"@context", Text(kContext)},
                   {"@type", Text("WebSite")},
                   {"name", Text(site_title)},
                   {"url", Text(home)},
                   {"description", Text(description)},
                   {"inLanguage", Text("ru")},
                   {"potentialAction", Value(std::move(search))}});
}

}  // namespace services::handler
