// The request chain: one ordered list of entries per method.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/ctx.h"
#include "platform/http/methods.h"
#include "platform/http/route_pattern.h"

namespace platform::http::detail {

struct Entry {
  // A route answers and ends the walk; middleware matches every path under prefix.
  std::optional<RoutePattern> route;
  std::string prefix;  // middleware only: matching form of the prefix
  std::shared_ptr<const Handler> handler;
  bool inline_ok = false;  // registered with Dispatch::kInline
  bool guard = false;      // middleware registered with Router::Guard
  size_t body_limit = 0;   // a route's BodyLimit: 0 when it takes no body

  bool Matches(std::string_view match_path, std::string_view path,
               std::vector<std::pair<std::string_view, std::string_view>>* params) const {
    if (route) return route->Match(match_path, path, params);
    return match_path.substr(0, prefix.size()) == prefix;
  }
};

// The one error by which an entry asks to be served on a worker instead.
const Error& ErrOffload();

struct Chain {
  std::array<std::vector<Entry>, kMethodCount> entries;
};

// What the chain asks of a request's body, from its head alone: the body limit
// of the route the walk ends at (0 when that route takes no body, or no route
// matches), and whether guards cover the path and so run before the body is
// read. Middleware that answers before the route is not foreseen: such a
// request has its body read as its route would.
struct BodyPlan {
  size_t limit = 0;
  bool guarded = false;
};
BodyPlan PlanBody(const Chain& chain, std::string_view method, std::string_view target);

}  // namespace platform::http::detail
