#pragma once

#include <cstddef>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kSitemapKey = "sitemap.xml";
inline constexpr std::string_view kSitemapContentType = "application/xml; charset=utf-8";
// The most addresses one sitemap file holds, as sitemaps.org allows. With URL segments of
// at most 255 characters, 50,000 addresses stay well below the format's 50 MB as well.
inline constexpr size_t kSitemapMaxURLs = 50000;

// GET /sitemap.xml: the main page, every published article (newest first) and every tag
// that a published article carries, in the sitemaps.org format. Past per_file addresses
// it is a sitemap index of /sitemap-1.xml, /sitemap-2.xml, ..., each holding per_file
// addresses of that list in turn (the last the rest).
platform::http::Handler SitemapHandler(const interfaces::IApp& app,
                                       size_t per_file = kSitemapMaxURLs);

// GET /sitemap-N.xml, a file of the index, as middleware: any other path or method goes on
// down the chain, and a number the index does not list is not found.
platform::http::Handler SitemapPartHandler(const interfaces::IApp& app,
                                           size_t per_file = kSitemapMaxURLs);

}  // namespace services::handler
