// The metrics page of the administration area.
#pragma once

#include "platform/http/ctx.h"

namespace services::router {

// Starts the sampler (now and every 3 seconds, for the life of the handler) and
// gives the page: JSON when "Accept" is exactly "application/json", else HTML.
platform::http::Handler MetricsHandler();

}  // namespace services::router
