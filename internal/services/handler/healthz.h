#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

// GET /healthz, for load balancers and service managers: 200 "ok <host:port>"
// (the database server in use) when the database answers a ping within one
// second, else 503; plain text, never
// cached, never mailed. At most one ping is under way at a time: a request
// that comes while one is stuck waits for it (or the next) for a second too.
platform::http::Handler HealthHandler(const interfaces::IApp& app);

}  // namespace services::handler
