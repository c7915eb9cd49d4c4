// Refuses state-changing requests that another site makes the owner's browser
// send: basic authentication travels with every request the browser makes, so
// without this any page the owner visits could submit a form to /admin.
#pragma once

#include <string_view>

#include "platform/http/ctx.h"

namespace services::router {

// True when a request with these headers may change state: safe methods always;
// otherwise "Sec-Fetch-Site" must be "same-origin" or "none" when present, and
// when it is absent, "Origin" (when present) must name the request's own host.
bool SameOrigin(std::string_view method, std::string_view sec_fetch_site, std::string_view origin,
                std::string_view host);

// Middleware: 403 "Forbidden" as plain text for a cross-site request; else hands on.
platform::http::Handler CrossSiteGuard();

}  // namespace services::router
