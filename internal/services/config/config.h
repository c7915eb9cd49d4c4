// The web server's configuration: template engine, error handler, no banner.
#pragma once

#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/server.h"

namespace services::config {

inline constexpr std::string_view kAppName = "korvanta";
// The static files' folder, relative to the working directory (cmd/app).
inline constexpr std::string_view kWebDir = "../../web";

platform::http::Config Init(const interfaces::IApp& app);

}  // namespace services::config
