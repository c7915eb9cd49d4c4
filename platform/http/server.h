// The HTTP server: a Router whose chain is served over TCP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/http/config.h"
#include "platform/http/router.h"

namespace platform::http {

class Server : public Router {
 public:
  // Loads the views when set; a load error is printed as "views: <text>" on
  // standard output and the server is still usable.
  explicit Server(Config cfg);
  ~Server() override;

  // Serves files under root for GET and HEAD requests below prefix.
  void Static(std::string_view prefix, std::string root);

  // Listens on address (":port", or "host:port"; IPv4 only; ":" alone lets
  // the system pick the port) and serves until the listener fails or Stop()
  // is called. A failure to listen is returned at once.
  Status Listen(std::string_view address);

  // For tests: listens on 127.0.0.1 on a port the system picks and serves in
  // background threads. Returns the port.
  Result<uint16_t> StartForTest();
  // Stops serving: closes the listener and every connection, cancels the
  // request context and waits for running handlers.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
