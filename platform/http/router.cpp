/*
 * Turns route and middleware registrations into entries on a chain that holds one list per method.
 * A router and its groups share that chain and differ in their prefix, so entries stand in the
 * order of the calls, whichever router made them. PlanBody later walks one method's list in that
 * order to learn how much body a request may send and whether a guard comes first.
 */
#include "platform/http/router.h"

#include "platform/http/chain.h"
#include "platform/http/text.h"

namespace platform::http {

Router::Router(std::shared_ptr<detail::Chain> chain, std::string prefix)
    : chain_(std::move(chain)), prefix_(std::move(prefix)) {}

Router::~Router() = default;

void Router::AddRoute(int method, std::string_view path, std::shared_ptr<const Handler> h,
                      Dispatch dispatch, BodyLimit body) {
  detail::Entry e;
  // The prefix and path are joined as they are, with no slash put between: "/api" and "users"
  // would give "/apiusers".
  e.route.emplace(prefix_ + std::string(path));
  e.handler = std::move(h);
  e.inline_ok = dispatch == Dispatch::kInline;
  e.body_limit = body.bytes;
  chain_->entries[method].push_back(std::move(e));
}

Router& Router::Add(std::string_view method, std::string_view path, Handler h, Dispatch dispatch,
                    BodyLimit body) {
  int m = MethodIndex(method);
  // An unknown method name registers nothing and reports nothing; the call chain simply goes on.
  if (m < 0) return *this;
  // One handler object serves every entry made from it, so any state it captures is shared between
  // GET and HEAD.
  auto shared = std::make_shared<const Handler>(std::move(h));
  AddRoute(m, path, shared, dispatch, body);
  if (m == kGet) AddRoute(kHead, path, shared, dispatch, body);
  return *this;
}

Router& Router::Get(std::string_view path, Handler h, Dispatch dispatch) {
  return Add("GET", path, std::move(h), dispatch);
}
Router& Router::Head(std::string_view path, Handler h) { return Add("HEAD", path, std::move(h)); }
Router& Router::Post(std::string_view path, Handler h, BodyLimit body) {
  return Add("POST", path, std::move(h), Dispatch::kWorker, body);
}
Router& Router::Put(std::string_view path, Handler h, BodyLimit body) {
  return Add("PUT", path, std::move(h), Dispatch::kWorker, body);
}
Router& Router::Delete(std::string_view path, Handler h, BodyLimit body) {
  return Add("DELETE", path, std::move(h), Dispatch::kWorker, body);
}
Router& Router::Connect(std::string_view path, Handler h) {
  return Add("CONNECT", path, std::move(h));
}
Router& Router::Options(std::string_view path, Handler h) {
  return Add("OPTIONS", path, std::move(h));
}
Router& Router::Trace(std::string_view path, Handler h) { return Add("TRACE", path, std::move(h)); }
Router& Router::Patch(std::string_view path, Handler h, BodyLimit body) {
  return Add("PATCH", path, std::move(h), Dispatch::kWorker, body);
}

Router& Router::All(std::string_view path, Handler h, BodyLimit body) {
  auto shared = std::make_shared<const Handler>(std::move(h));
  // Calls AddRoute directly rather than Add, which would register HEAD a second time along with
  // GET.
  for (size_t m = 0; m < kMethodCount; ++m)
    AddRoute(static_cast<int>(m), path, shared, Dispatch::kWorker, body);
  return *this;
}

void Router::AddMiddleware(std::string_view prefix, Handler middleware,
                           std::initializer_list<int> methods, Dispatch dispatch) {
  auto shared = std::make_shared<const Handler>(std::move(middleware));
  // Brought to the same matching form as request paths, so the letter case and trailing slashes of
  // the prefix make no difference.
  std::string form = MatchForm(prefix);
  for (int m : methods) {
    // The entry's route stays unset, which is how PlanBody tells middleware from a route and walks
    // on past it.
    detail::Entry e;
    e.prefix = form;
    e.handler = shared;
    e.inline_ok = dispatch == Dispatch::kInline;
    chain_->entries[m].push_back(std::move(e));
  }
}

Router& Router::Use(Handler middleware, Dispatch dispatch) {
  // These are the indexes of the nine methods; the list must grow with them, or the middleware
  // would miss the new one.
  AddMiddleware(prefix_, std::move(middleware), {0, 1, 2, 3, 4, 5, 6, 7, 8}, dispatch);
  return *this;
}

Router& Router::Use(std::string_view prefix, Handler middleware) {
  AddMiddleware(prefix_ + std::string(prefix), std::move(middleware), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  return *this;
}

Router& Router::Guard(std::string_view prefix, Handler guard) {
  AddMiddleware(prefix_ + std::string(prefix), std::move(guard), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  // The last entry of each list is the guard just added, because AddMiddleware appended one to all
  // nine. Nothing may be appended between the two steps, or the wrong entry would be marked.
  for (auto& list : chain_->entries) list.back().guard = true;
  return *this;
}

Router& Router::Group(std::string_view prefix, Handler middleware) {
  // Use adds this router's own prefix itself, so the bare prefix is passed. Registering here puts
  // the middleware ahead of the routes later added to the group.
  if (middleware) Use(prefix, std::move(middleware));
  // Held by pointer so that the returned reference stays valid while groups_ grows; it lasts as
  // long as this router does.
  groups_.push_back(std::unique_ptr<Router>(new Router(chain_, prefix_ + std::string(prefix))));
  return *groups_.back();
}

}  // namespace platform::http

namespace platform::http::detail {

// The first matching route decides, and only guards registered before it count. After
// Guard("/admin", g) and Post("/admin/x", h, {1024}), a POST to /admin/x plans a limit of 1024
// with guarded true; with the two calls swapped, guarded is false. An unknown method or a path
// without a route gets the default plan, even if a guard matched.
BodyPlan PlanBody(const Chain& chain, std::string_view method, std::string_view target) {
  BodyPlan plan;
  int m = MethodIndex(method);
  if (m < 0) return plan;
  const std::string_view path = TargetPath(target);
  const std::string match = MatchForm(path);
  bool guarded = false;
  for (const Entry& e : chain.entries[m]) {
    // Parameters are not collected, as the plan needs only the fact of a match.
    if (!e.Matches(match, path, nullptr)) continue;
    if (e.guard) guarded = true;
    if (e.route) {
      plan.limit = e.body_limit;
      plan.guarded = guarded;
      return plan;
    }
  }
  return plan;
}

}  // namespace platform::http::detail
