// Registration of routes and middleware on the request chain.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/ctx.h"

namespace platform::http {

class Router {
 public:
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  virtual ~Router();

  // A route for GET answers HEAD too, with the same handler.
  Router& Get(std::string_view path, Handler h, Dispatch dispatch = Dispatch::kWorker);
  Router& Head(std::string_view path, Handler h);
  Router& Post(std::string_view path, Handler h);
  Router& Put(std::string_view path, Handler h);
  Router& Delete(std::string_view path, Handler h);
  Router& Connect(std::string_view path, Handler h);
  Router& Options(std::string_view path, Handler h);
  Router& Trace(std::string_view path, Handler h);
  Router& Patch(std::string_view path, Handler h);
  // A route for all nine methods.
  Router& All(std::string_view path, Handler h);
  // A route for one method (upper case, one of the nine).
  Router& Add(std::string_view method, std::string_view path, Handler h,
              Dispatch dispatch = Dispatch::kWorker);

  // Middleware for every path under this router's prefix, for every method.
  Router& Use(Handler middleware, Dispatch dispatch = Dispatch::kWorker);
  // Middleware for every path whose matching form begins with prefix (a plain prefix test).
  Router& Use(std::string_view prefix, Handler middleware);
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
                Dispatch dispatch = Dispatch::kWorker);

  std::shared_ptr<detail::Chain> chain_;
  std::string prefix_;
  std::vector<std::unique_ptr<Router>> groups_;
};

}  // namespace platform::http
