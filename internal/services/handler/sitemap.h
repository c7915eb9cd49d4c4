#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kSitemapKey = "sitemap.xml";
inline constexpr std::string_view kSitemapContentType = "application/xml; charset=utf-8";

// GET /sitemap.xml: the main page, every published article and every tag that a
// published article carries, in the sitemaps.org format.
platform::http::Handler SitemapHandler(const interfaces::IApp& app);

}  // namespace services::handler
