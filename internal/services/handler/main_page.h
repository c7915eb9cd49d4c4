#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kMainPageKey = "all-preview-articles";

// GET /?page=N: a page of ARTICLES_PER_PAGE published articles as previews, newest first.
platform::http::Handler MainPageHandler(const interfaces::IApp& app);

}  // namespace services::handler
