// Ready-made chain entries.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/http/ctx.h"
#include "platform/http/login_limiter.h"

namespace platform::http {

// CORS with the defaults: any origin, the methods GET,POST,HEAD,PUT,DELETE,PATCH,
// no credentials, no max age. OPTIONS is answered with 204; every other
// method gets "Vary: Origin" and "Access-Control-Allow-Origin: *" and goes on.
Handler Cors();

// Turns a fault thrown by what comes after it into an error outcome.
Handler Recover();

// HTTP basic authentication for one user. Refusals answer 401 with
// "WWW-Authenticate: basic realm=Restricted"; an accepted request keeps
// "username" as a local (the access log names it) and goes on. With a limiter, a client
// held off gets 429 with "Retry-After" before anything is checked; a request that
// carries credentials waits for its turn among all clients (429 with "Retry-After"
// when the turn is too far away), and when refused counts against its client.
Handler BasicAuth(std::string user, std::string password,
                  std::shared_ptr<LoginLimiter> limiter = nullptr);

// The not-found error: HttpError 404 "Not Found".
Error NotFound();

// Adds value to the comma list of header unless it is already there.
void AddVary(Ctx& c, std::string_view value);

}  // namespace platform::http
