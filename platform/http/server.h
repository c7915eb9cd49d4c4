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
  // the system pick the port) and blocks the calling thread, serving, until
  // Stop() or Shutdown(), called from another thread, has finished: then it
  // returns Ok, after the I/O threads are joined and the workers stopped (or,
  // after a Shutdown() that ran out of time, given up on). An address it cannot
  // read or a port it cannot bind or listen on is an error returned at once,
  // before anything is served. A failed accept (out of descriptors, say) does
  // not end it: accepting is tried again a little later. Called after Stop(),
  // it returns Ok once the port is open, serving nothing. At start the soft
  // open-file limit is raised to the hard one, and the connections served at
  // once are capped below it (Config::concurrency); and the allocator is set to
  // map blocks from 256 KiB up on their own, for the whole process, so that
  // freed bodies and large answers go back to the system.
  Status Listen(std::string_view address);

  // For tests: listens on 127.0.0.1 on a port the system picks and serves in
  // background threads. Returns the port.
  Result<uint16_t> StartForTest();
  // Stops serving: closes the listener and every connection, cancels the
  // request context and waits for running handlers.
  void Stop();
  // The orderly stop, from any thread (a signal's, say): stops accepting at
  // once, closes connections that wait for a request, lets requests under way
  // finish for up to Config::shutdown_timeout, then stops as Stop() does.
  // Returns false when some request was still under way at the deadline; its
  // worker thread is then left running, so the caller should end the process
  // rather than destroy the server.
  bool Shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
