// The metrics page of the administration area.
#pragma once

#include "internal/interfaces/cache.h"
#include "platform/http/ctx.h"

namespace services::router {

// Starts the sampler (now and every 3 seconds, for the life of the handler) and
// gives the page: JSON when "Accept" is exactly "application/json", else HTML.
// The JSON also tells what the page cache holds: "cache_pages", "cache_aliases",
// "cache_values" and "cache_bytes".
platform::http::Handler MetricsHandler(const interfaces::ICache& cache);

}  // namespace services::router
