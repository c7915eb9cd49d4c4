#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kMainPageKey = "all-preview-articles";

// GET /: every published article as a preview, newest first.
platform::http::Handler MainPageHandler(const interfaces::IApp& app);

}  // namespace services::handler
