#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

// How many of the newest articles the sidebar shows.
inline constexpr size_t maxArticlesCount = 3;
// The cache key of the sidebar's lists, shared by every article page.
inline constexpr std::string_view kSidebarKey = "sidebar";

// GET /article/:article: one published article with the sidebar.
platform::http::Handler ArticleHandler(const interfaces::IApp& app);

}  // namespace services::handler
