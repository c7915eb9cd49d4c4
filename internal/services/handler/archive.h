// The archive: /archive lists the months with published articles, grouped by
// year, with their counts; /archive/{year}/{month} lists that month's articles
// (title and date), newest first, with links to the months before and after.
// One small indexed query each; cached like the other pages.
#pragma once

#include <string>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

inline constexpr std::string_view kArchiveKey = "archive";

// The nominative name of a month, "Январь" to "Декабрь"; "" outside 1 to 12.
std::string_view MonthName(int month);

// "/archive/2021/03".
std::string ArchiveMonthPath(int year, int month);

// GET /archive.
platform::http::Handler ArchiveHandler(const interfaces::IApp& app);
// GET /archive/:year/:month; a month without published articles is not found.
platform::http::Handler ArchiveMonthHandler(const interfaces::IApp& app);

}  // namespace services::handler
