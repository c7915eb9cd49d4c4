/*
 * Decides from a request's method and headers whether it may go on: the handler passes them to
 * SameOrigin, then either calls the next handler or answers 403 itself.
 */
#include "internal/services/router/cross_site.h"

#include "platform/core/ascii.h"

namespace services::router {

bool SameOrigin(std::string_view method, std::string_view sec_fetch_site, std::string_view origin,
                std::string_view host) {
  if (method == "GET" || method == "HEAD" || method == "OPTIONS") return true;
  // When present, this header settles the matter and Origin is not looked at; "same-site" is
  // refused as well.
  if (!sec_fetch_site.empty()) return sec_fetch_site == "same-origin" || sec_fetch_site == "none";
  if (origin.empty()) return true;
  // The server speaks plain HTTP itself; behind a TLS proxy the origin is https.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.size() > scheme.size() && platform::ascii::StartsWithIgnoreCase(origin, scheme) &&
        platform::ascii::EqualsIgnoreCase(origin.substr(scheme.size()), host))
      return true;
  }
  return false;
}

platform::http::Handler CrossSiteGuard() {
  return [](platform::http::Ctx& c) -> platform::Status {
    if (SameOrigin(c.Method(), c.Get("Sec-Fetch-Site"), c.Get("Origin"), c.Hostname()))
      return c.Next();
    c.SetStatus(403);
    c.SetContentType("text/plain; charset=utf-8");
    c.SetBody("Forbidden");
    return platform::Ok();
  };
}

}  // namespace services::router
