// The entry of the administration area that every request under /admin meets first.
#pragma once

#include "internal/interfaces/env.h"
#include "platform/http/ctx.h"

namespace services::router {

// Marks every answer under /admin as neither to be stored nor framed
// ("Cache-Control: no-store", "X-Frame-Options: DENY",
// "Content-Security-Policy: frame-ancestors 'none'"), then checks the login of
// ADMIN_USER with ADMIN_PASSWORD, holding off a client address after
// ADMIN_MAX_FAILED_LOGINS refusals within a minute, and making every check wait its
// turn once all clients together have been refused ADMIN_MAX_FAILED_LOGINS_TOTAL
// times in a minute (see platform/http/login_limiter.h). What the area answers
// is compressed when the request allows it.
platform::http::Handler AdminGuard(const interfaces::IEnv& env);

}  // namespace services::router
