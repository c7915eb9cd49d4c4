#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kFeedKey = "rss.xml";
inline constexpr std::string_view kFeedContentType = "application/rss+xml; charset=utf-8";
// How many of the newest articles the feed carries.
inline constexpr size_t kFeedItems = 20;

// GET /rss.xml: the newest published articles as an RSS 2.0 channel.
platform::http::Handler FeedHandler(const interfaces::IApp& app);

}  // namespace services::handler
