// The schema.org data of the public pages, for search engines and link
// previews: the layout prints it as JSON in <script type="application/ld+json">,
// where the template engine writes every value as a JSON literal, so a title
// holding "</script>" can neither end the block nor change its structure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace services::handler {

// What an article's data says of it; every address is absolute.
struct ArticleFacts {
  std::string headline;
  std::string url;
  std::string published;  // ISO 8601 with the zone; "" for none
  std::string modified;   // ISO 8601 with the zone; "" to say the publication time
  std::string image;      // "" for none
  std::string description;
  std::vector<std::string> keywords;  // the article's tags
  std::string site_title;
  std::string site_url;  // without a trailing slash
};

// The "structuredData" value of an article page: a BlogPosting and the
// BreadcrumbList from the main page to the article.
platform::value::Value ArticleStructuredData(const ArticleFacts& facts);

// The "structuredData" value of the main page: the WebSite with its search.
platform::value::Value SiteStructuredData(std::string_view site_title, std::string_view site_url,
                                          std::string_view description);

}  // namespace services::handler
