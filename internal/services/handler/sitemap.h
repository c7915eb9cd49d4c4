#pragma once

#include <cstddef>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kSitemapKey = "sitemap.xml";
inline constexpr std::string_view kSitemapContentType = "application/xml; charset=utf-8";
// The most addresses one sitemap file may hold, as sitemaps.org allows. With URL segments
// of at most 255 characters, 50,000 addresses stay well below the format's 50 MB as well.
inline constexpr size_t kSitemapMaxURLs = 50000;
// The addresses a file holds here: a twentieth of the bound, so that each file is one small
// indexed read (about 250 KB) when it is built after a change.
inline constexpr size_t kSitemapURLsPerFile = 2500;
static_assert(kSitemapURLsPerFile <= kSitemapMaxURLs);

// GET /sitemap.xml, in the sitemaps.org format. While every published article has an id
// up to per_file and the main page, those articles (newest first) and the other pages
// (every tag that a published article carries, the archive and its months) fit in
// per_file addresses, it lists them all. Past that it is a sitemap index:
// /sitemap-1.xml holds the main page and the other pages, and
// /sitemap-N.xml from N = 2 the published articles whose ids run from
// (N - 2) * per_file + 1 to (N - 1) * per_file, by id, so that a new article changes the
// last file alone and a change to an article only its own file. A block of ids without a
// published article has no file. The index gives no lastmod (it would cost a read of
// every article).
platform::http::Handler SitemapHandler(const interfaces::IApp& app,
                                       size_t per_file = kSitemapURLsPerFile);

// GET /sitemap-N.xml, a file of the index, as middleware: any other path or method goes on
// down the chain, and a number the index does not list is not found.
platform::http::Handler SitemapPartHandler(const interfaces::IApp& app,
                                           size_t per_file = kSitemapURLsPerFile);

}  // namespace services::handler
