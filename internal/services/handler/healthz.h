#pragma once

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::handler {

// GET /healthz, for load balancers and service managers: 200 "ok" when the
// database answers, else 503; plain text, never cached, never mailed. With
// several database servers the body names the one in use: "ok host:port".
//
// A thread of its own pings the database once a second and keeps the outcome;
// the request only reads it, so it is answered on the connection's thread
// (register it with Dispatch::kInline) at once, whatever the workers are doing.
// The database counts as answering when the last ping succeeded and the ping
// under way, if any, began less than a second ago: a database that stops or
// freezes turns the answer to 503 within about two seconds. Only before the first
// ping has ended does a request move to a worker, to wait for it a second at most.
platform::http::Handler HealthHandler(const interfaces::IApp& app);

}  // namespace services::handler
