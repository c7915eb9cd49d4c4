// Registration of routes and middleware on the request chain.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/ctx.h"

namespace platform::http {

// The most bytes of request body a route reads. A route registered without one
// takes no body: a request to it is answered without reading its body (beyond
// a few kilobytes), and its connection closes afterwards when a body was left
// unread.
struct BodyLimit {
  size_t bytes = 0;
};

class Router {
 public:
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  virtual ~Router();

  // A route for GET answers HEAD too, with the same handler.
  Router& Get(std::string_view path, Handler h, Dispatch dispatch = Dispatch::kWorker);
  Router& Head(std::string_view path, Handler h);
  Router& Post(std::string_view path, Handler h, BodyLimit body = {});
  Router& Put(std::string_view path, Handler h, BodyLimit body = {});
  Router& Delete(std::string_view path, Handler h, BodyLimit body = {});
  Router& Connect(std::string_view path, Handler h);
  Router& Options(std::string_view path, Handler h);
  Router& Trace(std::string_view path, Handler h);
  Router& Patch(std::string_view path, Handler h, BodyLimit body = {});
  // A route for all nine methods.
  Router& All(std::string_view path, Handler h, BodyLimit body = {});
  // A route for one method (upper case, one of the nine).
  Router& Add(std::string_view method, std::string_view path, Handler h,
              Dispatch dispatch = Dispatch::kWorker, BodyLimit body = {});

  // Middleware for every path under this router's prefix, for every method.
  Router& Use(Handler middleware, Dispatch dispatch = Dispatch::kWorker);
  // Middleware for every path whose matching form begins with prefix (a plain prefix test).
  Router& Use(std::string_view prefix, Handler middleware);
  // Middleware that decides from a request's head alone whether it goes on
  // (a login check, say), for every path whose matching form begins with
  // prefix. For a route that takes a body, the guards that cover its path run
  // on a worker before the body is read, and a guard that answers instead of
  // calling Next() ends the request with its body unread; the rest of the chain
  // runs once the body is in. A guard runs once per request either way, so it
  // may count, but what it does after Next() returns may come before the route
  // has run: a guard decides, it does not wrap.
  Router& Guard(std::string_view prefix, Handler guard);
  // A router whose paths are prefix + path; middleware, when given, is
  // registered like Use(prefix, middleware).
  Router& Group(std::string_view prefix, Handler middleware = nullptr);

  const std::string& prefix() const { return prefix_; }

 protected:
  Router(std::shared_ptr<detail::Chain> chain, std::string prefix);
  const detail::Chain& chain() const { return *chain_; }
  // Adds a middleware entry for the given methods.
  void AddMiddleware(std::string_view prefix, Handler middleware,
                     std::initializer_list<int> methods, Dispatch dispatch = Dispatch::kWorker);

 private:
  void AddRoute(int method, std::string_view path, std::shared_ptr<const Handler> h,
                Dispatch dispatch = Dispatch::kWorker, BodyLimit body = {});

  std::shared_ptr<detail::Chain> chain_;
  std::string prefix_;
  std::vector<std::unique_ptr<Router>> groups_;
};

}  // namespace platform::http
