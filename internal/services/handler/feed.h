// The feeds: the whole site's as RSS 2.0 (/rss.xml), Atom 1.0 (/atom.xml) and
// JSON Feed 1.1 (/feed.json), and each tag's as RSS (/tag/{url}/rss.xml), each
// with the newest articles' whole texts. Cached like the pages.
#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kFeedKey = "rss.xml";
inline constexpr std::string_view kAtomKey = "atom.xml";
inline constexpr std::string_view kJsonFeedKey = "feed.json";
inline constexpr std::string_view kFeedContentType = "application/rss+xml; charset=utf-8";
inline constexpr std::string_view kAtomContentType = "application/atom+xml; charset=utf-8";
inline constexpr std::string_view kJsonFeedContentType = "application/feed+json; charset=utf-8";

// GET /rss.xml: the newest published articles as an RSS 2.0 channel.
platform::http::Handler FeedHandler(const interfaces::IApp& app);
// GET /atom.xml: the same as an Atom 1.0 feed.
platform::http::Handler AtomFeedHandler(const interfaces::IApp& app);
// GET /feed.json: the same as a JSON Feed 1.1.
platform::http::Handler JsonFeedHandler(const interfaces::IApp& app);
// GET /tag/:tag/rss.xml: the newest published articles of one tag as RSS 2.0;
// a tag that does not exist is not found.
platform::http::Handler TagFeedHandler(const interfaces::IApp& app);

}  // namespace services::handler
