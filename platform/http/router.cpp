#include "platform/http/router.h"

#include "platform/http/chain.h"
#include "platform/http/text.h"

namespace platform::http {

Router::Router(std::shared_ptr<detail::Chain> chain, std::string prefix)
    : chain_(std::move(chain)), prefix_(std::move(prefix)) {}

Router::~Router() = default;

void Router::AddRoute(int method, std::string_view path, std::shared_ptr<const Handler> h,
                      Dispatch dispatch) {
  detail::Entry e;
  e.route.emplace(prefix_ + std::string(path));
  e.handler = std::move(h);
  e.inline_ok = dispatch == Dispatch::kInline;
  chain_->entries[method].push_back(std::move(e));
}

Router& Router::Add(std::string_view method, std::string_view path, Handler h, Dispatch dispatch) {
  int m = MethodIndex(method);
  if (m < 0) return *this;
  auto shared = std::make_shared<const Handler>(std::move(h));
  AddRoute(m, path, shared, dispatch);
  if (m == kGet) AddRoute(kHead, path, shared, dispatch);
  return *this;
}

Router& Router::Get(std::string_view path, Handler h, Dispatch dispatch) {
  return Add("GET", path, std::move(h), dispatch);
}
Router& Router::Head(std::string_view path, Handler h) { return Add("HEAD", path, std::move(h)); }
Router& Router::Post(std::string_view path, Handler h) { return Add("POST", path, std::move(h)); }
Router& Router::Put(std::string_view path, Handler h) { return Add("PUT", path, std::move(h)); }
Router& Router::Delete(std::string_view path, Handler h) {
  return Add("DELETE", path, std::move(h));
}
Router& Router::Connect(std::string_view path, Handler h) {
  return Add("CONNECT", path, std::move(h));
}
Router& Router::Options(std::string_view path, Handler h) {
  return Add("OPTIONS", path, std::move(h));
}
Router& Router::Trace(std::string_view path, Handler h) { return Add("TRACE", path, std::move(h)); }
Router& Router::Patch(std::string_view path, Handler h) { return Add("PATCH", path, std::move(h)); }

Router& Router::All(std::string_view path, Handler h) {
  auto shared = std::make_shared<const Handler>(std::move(h));
  for (size_t m = 0; m < kMethodCount; ++m) AddRoute(static_cast<int>(m), path, shared);
  return *this;
}

void Router::AddMiddleware(std::string_view prefix, Handler middleware,
                           std::initializer_list<int> methods, Dispatch dispatch) {
  auto shared = std::make_shared<const Handler>(std::move(middleware));
  std::string form = MatchForm(prefix);
  for (int m : methods) {
    detail::Entry e;
    e.prefix = form;
    e.handler = shared;
    e.inline_ok = dispatch == Dispatch::kInline;
    chain_->entries[m].push_back(std::move(e));
  }
}

Router& Router::Use(Handler middleware, Dispatch dispatch) {
  AddMiddleware(prefix_, std::move(middleware), {0, 1, 2, 3, 4, 5, 6, 7, 8}, dispatch);
  return *this;
}

Router& Router::Use(std::string_view prefix, Handler middleware) {
  AddMiddleware(prefix_ + std::string(prefix), std::move(middleware), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  return *this;
}

Router& Router::Group(std::string_view prefix, Handler middleware) {
  if (middleware) Use(prefix, std::move(middleware));
  groups_.push_back(std::unique_ptr<Router>(new Router(chain_, prefix_ + std::string(prefix))));
  return *groups_.back();
}

}  // namespace platform::http
