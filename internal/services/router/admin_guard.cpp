/*
 * Builds the handler in front of the administration area, which marks the answer, runs the login
 * and then compresses what came back.
 */
#include "internal/services/router/admin_guard.h"

#include <memory>

#include "platform/http/encoded_body.h"
#include "platform/http/login_limiter.h"
#include "platform/http/middleware.h"

namespace services::router {

platform::http::Handler AdminGuard(const interfaces::IEnv& env) {
  // Made once per guard, so the counts of refusals carry over from one request to the next.
  auto limiter = std::make_shared<platform::http::LoginLimiter>(env.GetAdminMaxFailedLogins(),
                                                                env.GetAdminMaxFailedLoginsTotal());
  auto login = platform::http::BasicAuth(env.GetAdminUser(), env.GetAdminPassword(), limiter);
  return [login = std::move(login)](platform::http::Ctx& c) -> platform::Status {
    c.Set("Cache-Control", "no-store");
    c.Set("X-Frame-Options", "DENY");
    c.Set("Content-Security-Policy", "frame-ancestors 'none'");
    // A refusal returns here, which is why the headers are set before it: a 401 or 429 must carry
    // them too.
    PLATFORM_TRY(login(c));
    platform::http::CompressOwnBody(c);
    return platform::Ok();
  };
}

}  // namespace services::router
