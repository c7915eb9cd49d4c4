#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kRobotsKey = "robots.txt";
inline constexpr std::string_view kRobotsContentType = "text/plain; charset=utf-8";

// GET /robots.txt: everything but /admin may be crawled; names the sitemap.
platform::http::Handler RobotsHandler(const interfaces::IApp& app);

}  // namespace services::handler
